#pragma once

#include "update/installer/available_update.hpp"
#include "update/installer/installer_kind.hpp"
#include "update/text/semver.hpp"
#include "update/updater_settings.hpp"
#include "update/url/absolute_url.hpp"

#include <shell/result.hpp>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace solvane::update {

struct http_client_options;

// Everything one update check and its install step work with. Built anew for every check.
struct update_client {
    std::vector<absolute_url> endpoints;
    semver current_version;
    // None: the os name stands in for it.
    std::optional<std::string> target;
    std::string arch = "x86_64";
    installer_kind kind = installer_kind::unknown;
    // Sent with the manifest request and the download.
    std::vector<http_header> headers;
    std::optional<std::string> proxy;
    bool no_proxy = false;
    updater_settings settings;
    // The program's command line as split at start-up, its own path first.
    std::vector<std::string> start_arguments;
    std::filesystem::path executable_path;
    // The folder of the running executable.
    std::filesystem::path extract_path;
    std::function<void()> cleanup_before_exit;
    std::string product_name;
    // Adjusts every HTTP client of the road before it is built; none in this program.
    std::function<void(http_client_options&)> configure_http_client;
};

// What the running application hands over to build a client.
struct updater_inputs {
    // The "updater" entry of the plugin settings.
    nlohmann::json settings;
    std::string product_name;
    std::string current_version_text;
    std::vector<std::string> start_arguments;
    // The canonical path of the running executable recorded at start-up; when it could not be
    // found, the operating system's text for why.
    std::optional<std::filesystem::path> executable_path;
    std::string executable_path_error;
    // The shell's clean-up, run before an installer is started.
    std::function<void()> cleanup_before_exit;
};

// Fails with "Updater does not have any endpoints set.", the executable path's error text, or
// "Failed to determine updater package extract path.", besides the settings' own errors.
[[nodiscard]] shell::result<update_client> build_update_client(updater_inputs const& inputs);

// The operating system this program's releases are built for.
inline constexpr std::string_view release_os_name = "windows";

} // namespace solvane::update
