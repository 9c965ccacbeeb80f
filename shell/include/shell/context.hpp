#pragma once

#include <shell/icon.hpp>
#include <shell/window_settings.hpp>

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

class asset_table;
class permission_authority;

struct security_settings {
    std::optional<std::string> content_security_policy;
    std::optional<std::string> development_content_security_policy;
    std::vector<std::pair<std::string, std::string>> extra_headers;
    bool freeze_prototype = false;
    bool isolated_bridge = false;
    std::vector<std::string> capabilities;
    bool dangerous_disable_asset_csp_modification = false;
    std::vector<std::string> asset_protocol_scope;
};

struct application_settings {
    security_settings security;
    std::vector<window_settings> windows;
    // The shell could build a tray icon of its own from this; nothing here uses it.
    std::optional<std::string> tray_icon;
    bool inject_global_scripts = false;
    bool macos_private_api = true;
    bool enable_gtk_app_id = false;
};

enum class webview_install_mode {
    download_bootstrapper,
    embed_bootstrapper,
    offline_installer,
    fixed_runtime,
    skip
};

struct packaging_settings {
    std::vector<std::string> icons;
    webview_install_mode webview_install = webview_install_mode::download_bootstrapper;
    std::optional<std::string> fixed_runtime_path;
};

struct build_settings {
    std::optional<std::string> frontend_dist;
};

struct app_config {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::optional<std::string> main_binary_name;
    std::optional<std::string> schema;
    application_settings app;
    build_settings build;
    packaging_settings bundle;
    std::map<std::string, nlohmann::json> plugins;
};

struct package_info {
    std::string name;
    // Canonical semantic-version text, parsed and checked when the context was built.
    std::string version;
    std::string_view authors;
    std::string_view description;
    std::string_view crate_name;
};

// Everything the shell is built from that is not code. Built once, then owned by the shell.
struct app_context {
    app_config config;
    package_info package;
    std::optional<icon_image> default_window_icon;
    std::optional<icon_image> tray_icon;
    std::shared_ptr<permission_authority> authority;
    std::shared_ptr<asset_table> assets;
    std::vector<std::string_view> global_scripts;
};

} // namespace shell
