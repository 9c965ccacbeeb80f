/*
 * Checks the command bridge between the page and the shell through the test_support::memory_app
 * host with one "main" window. Every permission-manifest command addressed from the page is
 * refused by the ACL, and the app's own commands are refused from remote origins. Raw page
 * messages without the right invoke key, or with a broken body, get no reply and exactly one
 * stderr line. Lone surrogates in JSON reach the handler as U+FFFD. The page gets its bridge
 * script first and its files from the asset table.
 */
#include "config/permission_manifests.hpp"
#include "memory_app.hpp"

#include <gtest/gtest.h>

namespace {

using test_support::memory_app;

// Builds the name the page would use for a manifest command. A "core:" prefix on the family is
// dropped, so family "core:window" with command "close" becomes "plugin:window|close".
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
                // The arguments are ones a resize or label command could use, so a refusal cannot
                // be put down to missing arguments.
                auto reply = app.invoke(name, {{"width", 10}, {"height", 10}, {"label", "main"}});
                ASSERT_TRUE(reply.has_value());
                EXPECT_FALSE(reply->success);
                EXPECT_EQ(reply->value, "Command " + name + " not allowed by ACL");
                ++refused;
            }
        }
    }
    // Pins the total of commands across all manifests, so adding or dropping one fails here until
    // the count is updated.
    EXPECT_EQ(refused, 167u);
    // The window keeps its default state: still there, visible, 350 by 420 device pixels and never
    // dragged.
    auto window = app.window();
    EXPECT_TRUE(window.exists);
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(window.size, (shell::physical_size{350, 420}));
    EXPECT_EQ(window.drag_moves, 0);
}

// Only the ACL refusal text is ruled out, so this passes whatever the fetch itself answers.
TEST(bridge, the_channel_data_fetch_passes_the_check) {
    memory_app app;
    auto reply = app.invoke("plugin:__SHELL_CHANNEL__|fetch");
    ASSERT_TRUE(reply.has_value());
    EXPECT_NE(reply->value, "Command plugin:__SHELL_CHANNEL__|fetch not allowed by ACL");
}

TEST(bridge, own_commands_from_a_remote_origin_are_refused) {
    memory_app app;
    // The plain-http form of the page origin is served by nothing of ours: a page there is remote.
    for (std::string origin : {"https://example.test", "http://localhost:8080",
                               "solvane://localhost.example.test", "http://solvane.localhost"}) {
        for (auto const& [name, arguments] : std::vector<std::pair<std::string, nlohmann::json>>{
                 {"start_drag", nlohmann::json::object()},
                 {"set_height", {{"height", 100}}},
                 {"close_window", nlohmann::json::object()},
                 {"resize_window", {{"isConcise", true}}},
                 {"toggle_always_on_top", {{"isPinned", false}}}}) {
            SCOPED_TRACE(name + " from " + origin);
            // backend().invoke takes the origin directly, so each remote origin is tried without
            // loading a page from it.
            auto reply = app.backend().invoke("main", name, arguments, origin);
            ASSERT_TRUE(reply.has_value());
            EXPECT_FALSE(reply->success);
            EXPECT_EQ(reply->value, "Command " + name + " not allowed by ACL");
        }
    }
    // None of the five commands took effect: the window is still open, still on top, undragged and
    // at its default size.
    EXPECT_TRUE(app.window().exists);
    EXPECT_TRUE(app.window().topmost);
    EXPECT_EQ(app.window().drag_moves, 0);
    EXPECT_EQ(app.window().size, (shell::physical_size{350, 420}));
}

TEST(bridge, a_request_without_this_process_invoke_key_gets_no_answer_and_one_true_line) {
    memory_app app;
    struct row {
        std::string body;
        std::string line_start;
    };
    // The start of the line written for a dropped request from the page origin; the reason follows
    // it.
    std::string const dropped = "shell: dropped a command request from solvane://localhost ";
    // A well-formed request with the real key, used below with bytes after a NUL to show the NUL
    // does not end the body.
    auto const close_request =
        nlohmann::json{{"key", app.backend().invoke_key("main")}, {"cmd", "close_window"}}.dump();
    // Parse-error rows check only the start of the line, since the reader's own message follows.
    // An empty key string counts as wrong, while a numeric key counts as missing.
    row const rows[] = {
        {R"({"key":"forged","cmd":"close_window","args":{}})",
         dropped + "with a wrong invoke key\n"},
        {R"({"key":"","cmd":"close_window","args":{}})", dropped + "with a wrong invoke key\n"},
        {R"({"cmd":"close_window"})", dropped + "without the invoke key\n"},
        {R"({"key":7,"cmd":"close_window"})", dropped + "without the invoke key\n"},
        {"not json", dropped + "whose body is not JSON text ([json.exception.parse_error.101]"},
        {R"(["close_window"])", dropped + "whose body is not a JSON object\n"},
        {R"({"key":"forged"})", dropped + "without a command name\n"},
        // A lone surrogate no longer hides a broken body: the reader still says what is wrong.
        {R"({"key":"\ud800","cmd":)", dropped + "whose body is not JSON text ("},
        // The JSON reader would stop at the NUL and run the command before it.
        {close_request + std::string("\0this is not JSON {{{", 21),
         dropped + "whose body is not JSON text (a NUL byte at offset " +
             std::to_string(close_request.size()) + ")\n"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.body));
        // Stderr is captured separately for each row, so the newline count of one means exactly
        // one line per dropped request.
        testing::internal::CaptureStderr();
        auto reply = app.backend().send_page_message("main", row.body, "solvane://localhost");
        auto diagnostics = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(reply.has_value());
        EXPECT_TRUE(diagnostics.starts_with(row.line_start)) << diagnostics;
        EXPECT_EQ(std::count(diagnostics.begin(), diagnostics.end(), '\n'), 1) << diagnostics;
    }
    EXPECT_TRUE(app.window().exists);
}

TEST(bridge, requests_with_lone_surrogates_reach_the_command_handler) {
    memory_app app;
    auto const key = app.backend().invoke_key("main");
    // JSON.stringify writes a lone surrogate as its escape; the handler sees U+FFFD in its place.
    auto const unpin = nlohmann::json{{"key", key}, {"cmd", "toggle_always_on_top"}}.dump();
    auto reply = app.backend().send_page_message(
        "main",
        unpin.substr(0, unpin.size() - 1) + R"(,"args":{"isPinned":false,"note":"\ud800"}})",
        "solvane://localhost");
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(reply->success) << reply->value;
    // The unpin took effect, so the lone surrogate in an unused argument did not stop the command.
    EXPECT_FALSE(app.window().topmost);

    auto const named = nlohmann::json{{"key", key}}.dump();
    reply = app.backend().send_page_message(
        "main", named.substr(0, named.size() - 1) + R"(,"cmd":"close\udc00_window","args":{}})",
        "solvane://localhost");
    ASSERT_TRUE(reply.has_value());
    EXPECT_FALSE(reply->success);
    // In the command name the surrogate becomes U+FFFD, whose UTF-8 bytes are EF BF BD, so the
    // name matches no command and the window stays open.
    EXPECT_EQ(reply->value, "Command close\xef\xbf\xbd_window not found");
    EXPECT_TRUE(app.window().exists);
}

TEST(bridge, the_page_gets_the_bridge_before_its_own_scripts) {
    memory_app app;
    auto scripts = app.window().initialization_scripts;
    // Exactly three initialization scripts, in this order: the IPC bridge, then the nativeHost
    // script, then the updater check script.
    ASSERT_EQ(scripts.size(), 3u);
    EXPECT_NE(scripts[0].find("__shell_ipc"), std::string::npos);
    EXPECT_NE(scripts[1].find("nativeHost"), std::string::npos);
    EXPECT_NE(scripts[2].find("plugin:updater|check"), std::string::npos);
}

// Requests for "/" and "/renderer.js" go through the asset table and get the types that the
// protocol tests expect.
TEST(bridge, pages_are_served_from_the_asset_table) {
    memory_app app;
    auto page = app.backend().request_asset("main", "/");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.content_type, "text/html");
    auto script = app.backend().request_asset("main", "/renderer.js");
    EXPECT_EQ(script.content_type, "text/javascript");
}

} // namespace
