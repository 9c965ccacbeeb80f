#pragma once

#include "update/installer/available_update.hpp"
#include "update/url/absolute_url.hpp"

#include <shell/result.hpp>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace solvane::update {

// The "updater" entry of the plugin settings, with the defaults of the keys it leaves out.
struct updater_settings {
    std::vector<absolute_url> endpoints;
    // Base64 of the minisign public-key text every installer is checked against.
    std::optional<std::string> pubkey;
    bool dangerous_insecure_transport_protocol = false;
    bool dangerous_accept_invalid_certs = false;
    bool dangerous_accept_invalid_hostnames = false;
    // From the "windows" object: `installMode` and `installerArgs`.
    install_mode mode = install_mode::passive;
    std::vector<std::string> installer_arguments;
};

[[nodiscard]] shell::result<updater_settings> read_updater_settings(nlohmann::json const& settings);

// The check made while the shell is built: a public key is set, and every endpoint uses https
// unless insecure transport was asked for by name.
[[nodiscard]] shell::result<void> check_updater_settings(updater_settings const& settings);

} // namespace solvane::update
