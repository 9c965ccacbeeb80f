#pragma once

#include "update/http/http_header.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace solvane::update {

struct http_client_options;

enum class install_mode { basic_ui, quiet, passive };

// What the install step is handed once a newer release has been found: the release itself and
// every setting of the update client that the download and the launch need.
struct available_update {
    std::string current_version_text;
    std::string release_version_text;
    std::optional<std::string> release_date;
    std::optional<std::string> release_notes;
    std::string target;
    // Absolute URL in its normalised text form.
    std::string download_url;
    std::string signature;
    nlohmann::json raw_manifest;

    std::string product_name;
    std::vector<http_header> request_headers;
    std::optional<std::string> proxy;
    bool no_proxy = false;
    std::string public_key;
    bool accept_invalid_certs = false;
    bool accept_invalid_hostnames = false;
    install_mode mode = install_mode::passive;
    std::vector<std::string> installer_arguments;
    // The program's command line as split at start-up, its own path first.
    std::vector<std::string> start_arguments;
    // Runs before an installer is started; the shell's clean-up, which removes the tray icon.
    std::function<void()> cleanup_before_exit;
    // The update settings' hook that adjusts every HTTP client of the road before it is built;
    // none in this program, tests use it to trust their own certificate authority.
    std::function<void(http_client_options&)> configure_http_client;
};

} // namespace solvane::update
