#pragma once

#include "update/update_client.hpp"
#include "update/updater_settings.hpp"

#include <shell/app.hpp>

#include <memory>

namespace solvane::update {

inline constexpr std::string_view updater_plugin_name = "updater";

// The update component's state in the running application: its settings, read and checked once
// while the shell is built.
struct updater_state {
    nlohmann::json raw_settings;
    updater_settings settings;
};

[[nodiscard]] std::unique_ptr<shell::plugin> make_updater_plugin();

// A client built anew from the managed state and the application's identity, for one check.
[[nodiscard]] shell::result<update_client> get_updater(shell::app_handle const& app);

} // namespace solvane::update
