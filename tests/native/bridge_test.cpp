#include "config/permission_manifests.hpp"
#include "memory_app.hpp"

#include <gtest/gtest.h>

namespace {

using test_support::memory_app;

std::string page_name(std::string const& family, std::string const& command) {
    auto short_name = family.starts_with("core:") ? family.substr(5) : family;
    return "plugin:" + short_name + "|" + command;
}

TEST(bridge, every_family_command_from_the_page_is_refused_and_changes_nothing) {
    memory_app app;
    std::size_t refused = 0;
    for (auto const& [family, manifest] : solvane::permission_manifests()) {
        for (auto const& [identifier, entry] : manifest.permissions) {
            for (auto const& command : entry.commands_allowed) {
                auto name = page_name(family, command);
                SCOPED_TRACE(name);
                auto reply = app.invoke(name, {{"width", 10}, {"height", 10}, {"label", "main"}});
                ASSERT_TRUE(reply.has_value());
                EXPECT_FALSE(reply->success);
                EXPECT_EQ(reply->value, "Command " + name + " not allowed by ACL");
                ++refused;
            }
        }
    }
    EXPECT_EQ(refused, 167u);
    auto window = app.window();
    EXPECT_TRUE(window.exists);
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(window.size, (shell::physical_size{350, 420}));
    EXPECT_EQ(window.drag_moves, 0);
}

TEST(bridge, the_channel_data_fetch_passes_the_check) {
    memory_app app;
    auto reply = app.invoke("plugin:__SHELL_CHANNEL__|fetch");
    ASSERT_TRUE(reply.has_value());
    EXPECT_NE(reply->value, "Command plugin:__SHELL_CHANNEL__|fetch not allowed by ACL");
}

TEST(bridge, own_commands_from_a_remote_origin_are_refused) {
    memory_app app;
    for (std::string origin :
         {"https://example.test", "http://localhost:8080", "solvane://localhost.example.test"}) {
        SCOPED_TRACE(origin);
        auto reply = app.backend().invoke("main", "resize_window", {{"isConcise", true}}, origin);
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->value, "Command resize_window not allowed by ACL");
    }
    EXPECT_EQ(app.window().size, (shell::physical_size{350, 420}));
}

TEST(bridge, a_request_without_this_process_invoke_key_gets_no_answer) {
    memory_app app;
    for (std::string body : {R"({"key":"forged","cmd":"close_window","args":{}})",
                             R"({"cmd":"close_window"})", "not json", R"(["close_window"])"}) {
        SCOPED_TRACE(body);
        testing::internal::CaptureStderr();
        auto reply = app.backend().send_page_message("main", body, "solvane://localhost");
        auto diagnostics = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(reply.has_value());
        EXPECT_EQ(std::count(diagnostics.begin(), diagnostics.end(), '\n'), 1) << diagnostics;
    }
    EXPECT_TRUE(app.window().exists);
}

TEST(bridge, the_page_gets_the_bridge_before_its_own_scripts) {
    memory_app app;
    auto scripts = app.window().initialization_scripts;
    ASSERT_EQ(scripts.size(), 3u);
    EXPECT_NE(scripts[0].find("__shell_ipc"), std::string::npos);
    EXPECT_NE(scripts[1].find("nativeHost"), std::string::npos);
    EXPECT_NE(scripts[2].find("plugin:updater|check"), std::string::npos);
}

TEST(bridge, pages_are_served_from_the_asset_table) {
    memory_app app;
    auto page = app.backend().request_asset("main", "/");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.content_type, "text/html");
    auto script = app.backend().request_asset("main", "/renderer.js");
    EXPECT_EQ(script.content_type, "text/javascript");
}

} // namespace
