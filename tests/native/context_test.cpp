/*
 * Checks the context that `create_context` builds from the asset table: the compiled-in
 * configuration and package values, the single borderless card window, the updater plugin
 * settings, and the permission authority it carries. A last test feeds in a version that does not
 * parse and expects the construction to fail.
 */
#include "config/create_context.hpp"
#include "config/updater_settings.hpp"
#include "page_assets.hpp"

#include <shell/permissions.hpp>

#include <gtest/gtest.h>

namespace {

TEST(context, holds_the_programs_compiled_in_values) {
    auto built = solvane::create_context(solvane::build_asset_table());
    // Stops the test before `value()` is read from a failed build.
    ASSERT_FALSE(built.is_error());
    auto const& context = built.value();
    auto const& config = context.config;
    EXPECT_EQ(config.product_name, "Solvane");
    EXPECT_EQ(config.version, "1.0.0");
    EXPECT_EQ(config.identifier, "com.kestrovin.solvane");
    EXPECT_FALSE(config.main_binary_name.has_value());
    EXPECT_EQ(config.build.frontend_dist, "../app");
    EXPECT_EQ(config.bundle.icons, (std::vector<std::string>{"icons/icon.png", "icons/icon.ico"}));
    // Only the fixed-runtime mode is ruled out; any other install mode passes.
    EXPECT_NE(config.bundle.webview_install, shell::webview_install_mode::fixed_runtime);
    EXPECT_TRUE(config.app.inject_global_scripts);
    EXPECT_FALSE(config.app.tray_icon.has_value());
    EXPECT_FALSE(config.app.security.content_security_policy.has_value());
    EXPECT_TRUE(config.app.security.capabilities.empty());

    EXPECT_EQ(context.package.name, "Solvane");
    EXPECT_EQ(context.package.version, "1.0.0");
    EXPECT_EQ(context.package.authors, "Vantorel, LLC");
    EXPECT_EQ(context.package.description, "A minimal desktop solvane.");
    EXPECT_EQ(context.package.crate_name, "solvane");
    ASSERT_TRUE(context.default_window_icon.has_value());
    EXPECT_FALSE(context.tray_icon.has_value());
    EXPECT_EQ(context.global_scripts.size(), 2u);
    // The authority pointer must be set before it is dereferenced below.
    ASSERT_TRUE(context.authority);
    EXPECT_FALSE(context.authority->app_manifest_present());
    // Same manifest count as the command routing tests.
    EXPECT_EQ(context.authority->manifests().size(), 11u);
}

TEST(context, has_one_window_the_card) {
    auto context = solvane::create_context(solvane::build_asset_table()).release_value();
    ASSERT_EQ(context.config.app.windows.size(), 1u);
    auto const& window = context.config.app.windows[0];
    shell::window_settings expected;
    expected.title = "Solvane";
    expected.width = 350;
    expected.height = 420;
    expected.resizable = false;
    expected.transparent = true;
    expected.decorations = false;
    expected.always_on_top = true;
    expected.shadow = false;
    // All channels zero, so the transparent window shows no background colour.
    expected.background_color = shell::rgba_colour{0, 0, 0, 0};
    // Everything else keeps the shell's defaults, among them the label and the start page.
    EXPECT_EQ(window, expected);
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.url.value, "index.html");
    EXPECT_FALSE(window.min_width.has_value());
    EXPECT_FALSE(window.max_height.has_value());
}

TEST(context, the_update_settings_hold_exactly_one_https_endpoint_and_the_key) {
    auto context = solvane::create_context(solvane::build_asset_table()).release_value();
    ASSERT_EQ(context.config.plugins.size(), 1u);
    auto const& settings = context.config.plugins.at("updater");
    // Exactly two keys, the endpoints and the public key; any extra key fails here.
    ASSERT_EQ(settings.size(), 2u);
    ASSERT_EQ(settings.at("endpoints").size(), 1u);
    auto endpoint = settings.at("endpoints")[0].get<std::string>();
    EXPECT_TRUE(endpoint.starts_with("https://"));
    EXPECT_TRUE(endpoint.ends_with("/latest.json"));
    // The endpoint may carry no query string.
    EXPECT_EQ(endpoint.find('?'), std::string::npos);
    auto key = settings.at("pubkey").get<std::string>();
    // Pins the key's length.
    EXPECT_EQ(key.size(), 152u);
}

TEST(context, a_version_that_does_not_parse_fails_the_construction) {
    // A two-part version is rejected; this entry point lets the test supply the version.
    auto built = solvane::create_context_with_version(solvane::build_asset_table(), "1.0");
    EXPECT_TRUE(built.is_error());
}

} // namespace
