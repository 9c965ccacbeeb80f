/*
 * Builds the shell's application context from compiled-in product constants. It holds a
 * configuration with one window and the updater plugin's settings, package metadata, the icon, a
 * permission authority, the assets and the scripts injected into every page. create_context uses
 * the built-in version, and create_context_with_version takes any version text.
 */
#include "create_context.hpp"

#include "app_icon.hpp"
#include "main_window_settings.hpp"
#include "permission_manifests.hpp"
#include "product_info.hpp"
#include "updater_settings.hpp"

#include "update/page_script.hpp"
#include "update/text/semver.hpp"

#include <shell/bridge_scripts.hpp>
#include <shell/permissions.hpp>

namespace solvane {

shell::result<shell::app_context> create_context_with_version(shell::brotli_asset_table assets,
                                                              std::string_view version) {
    shell::app_config config;
    config.product_name = std::string(product_name);
    config.version = std::string(version);
    config.identifier = std::string(product_identifier);

    auto& settings = config.app;
    settings.windows.push_back(main_window_settings(std::string(product_name)));
    settings.inject_global_scripts = true;
    settings.macos_private_api = true;
    settings.enable_gtk_app_id = false;

    config.build.frontend_dist = "../app";
    config.bundle.icons = {"icons/icon.png", "icons/icon.ico"};
    config.plugins.emplace("updater", updater_settings());

    shell::app_context context;
    context.config = std::move(config);
    context.package.name = std::string(product_name);
    // TRY returns the parse error at once, before the remaining fields are filled. config.version
    // keeps the raw text, while the package gets the parsed version's to_string form.
    auto parsed = TRY(update::parse_semver(version));
    context.package.version = parsed.to_string();
    context.package.authors = package_authors;
    context.package.description = package_description;
    context.package.crate_name = package_name;

    context.default_window_icon = app_icon();
    // All manifests are given, but the resolved permissions are empty, so nothing in them is
    // granted.
    context.authority = std::make_shared<shell::permission_authority>(permission_manifests(),
                                                                      empty_resolved_permissions());
    context.assets = std::make_shared<shell::brotli_asset_table>(std::move(assets));
    // The bridge script comes first, then the update page script.
    context.global_scripts = {shell::bridge_bundle_script(), update::page_script()};
    return context;
}

shell::result<shell::app_context> create_context(shell::brotli_asset_table assets) {
    return create_context_with_version(std::move(assets), product_version);
}

} // namespace solvane
