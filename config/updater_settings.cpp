/*
 * Builds the updater's JSON object: an endpoints array holding the one update endpoint, and the
 * pubkey string.
 */
#include "updater_settings.hpp"

namespace solvane {

nlohmann::json updater_settings() {
    auto settings = nlohmann::json::object();
    settings["endpoints"] = nlohmann::json::array({std::string(update_endpoint)});
    settings["pubkey"] = std::string(update_public_key);
    return settings;
}

} // namespace solvane
