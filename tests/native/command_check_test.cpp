/*
 * Tests how `shell::route_command` sends a command name to the app handler, to a family handler or
 * to a refusal, given a `permission_authority`, the caller's window and webview, and the request
 * origin against the served one. Bare names from the local origin reach the app handler on shape
 * alone while the app declares no manifest. "plugin:" names need a matching grant, except the
 * channel fetch command, which passes from any origin. The helpers `is_local_origin`,
 * `split_family_command` and `invoke_key_matches` get table tests of their own. The last tests
 * check how `find_grants` picks grants, how a refusal entry overrides them, and that a moved
 * authority keeps its state.
 */
#include <shell/command_check.hpp>

#include "config/permission_manifests.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Most calls pass this value as both the request origin and the served origin, so those requests
// count as local.
constexpr std::string_view local_origin = "solvane://localhost";
constexpr std::string_view remote_origin = "https://example.com";

// Bare names the app handler serves; with no grants they still reach it, but only from the local
// origin.
std::vector<std::string> const own_commands{"start_drag", "set_height", "close_window",
                                            "resize_window", "toggle_always_on_top"};

// The compiled-in manifests with an empty resolved set: no grants and no refusals, so only routes
// that need no grant succeed.
shell::permission_authority program_authority() {
    return shell::permission_authority(solvane::permission_manifests(),
                                       solvane::empty_resolved_permissions());
}

// The same manifests with grants, refusals and the manifest flag chosen by the test.
shell::permission_authority authority_with(shell::resolved_permissions resolved) {
    return shell::permission_authority(solvane::permission_manifests(), std::move(resolved));
}

// Expected app route: the name sits in the command slot, and the family and the reason stay empty.
shell::command_route app_route(std::string const& name) {
    return {shell::route_kind::app_handler, {}, name, {}};
}

// The reason quotes the name exactly as sent, so malformed names show up in it unchanged.
shell::command_route refused_route(std::string const& name) {
    return {shell::route_kind::refused, {}, {}, "Command " + name + " not allowed by ACL"};
}

// Every command of the families as a page would send it: "plugin:window|set_size".
std::vector<std::string> every_family_command_name() {
    std::vector<std::string> names;
    for (auto const& [family, manifest] : solvane::permission_manifests()) {
        // Drops the five characters of "core:", so "core:window" becomes "window"; other family
        // names are kept whole.
        std::string const short_name = family.starts_with("core:") ? family.substr(5) : family;
        // A command listed under several permission entries is pushed once per entry, so the list
        // may hold repeats.
        for (auto const& [identifier, entry] : manifest.permissions) {
            for (auto const& command : entry.commands_allowed)
                names.push_back("plugin:" + short_name + "|" + command);
        }
    }
    return names;
}

TEST(command_check, own_commands_from_the_local_origin_go_to_the_app_handler) {
    auto const authority = program_authority();
    // The path form shows that text after the served origin does not stop a request from counting
    // as local.
    for (auto const origin : {local_origin, std::string_view("solvane://localhost/index.html")}) {
        for (auto const& name : own_commands) {
            SCOPED_TRACE(fmt::format("{} from {}", name, origin));
            EXPECT_EQ(shell::route_command(authority, name, "main", "main", origin, local_origin),
                      app_route(name));
        }
    }
}

// Routing goes by shape alone: a different case, a trailing space, a longer name, the empty name
// and a bar without the "plugin:" prefix all reach the app handler, and declining them is left to
// that handler.
TEST(command_check, other_bare_names_also_go_to_the_app_handler_which_declines_them) {
    auto const authority = program_authority();
    for (std::string const name :
         {"set_size", "Start_drag", "start_drag ", "start_drags", "", "plugin", "plugi|n"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(shell::route_command(authority, name, "main", "main", local_origin, local_origin),
                  app_route(name));
    }
}

// With no grants, every family command is refused, even from the local origin and the main window.
TEST(command_check, every_family_command_is_refused) {
    auto const authority = program_authority();
    auto names = every_family_command_name();
    // Pins the count, so a manifest change that adds or drops commands fails here first.
    ASSERT_EQ(names.size(), 167u);
    // Spot checks that the name building above produces the form a page sends.
    for (std::string const listed :
         {"plugin:window|start_dragging", "plugin:window|set_size", "plugin:updater|check"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), listed), names.end()) << listed;
    }
    for (auto const& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(shell::route_command(authority, name, "main", "main", local_origin, local_origin),
                  refused_route(name));
    }
}

// The name must match in full before it passes: "plugin:__SHELL_CHANNEL__|fetch|more" splits into
// the channel family and "fetch", yet it is still refused.
TEST(command_check, malformed_family_names_are_refused_as_sent) {
    auto const authority = program_authority();
    for (std::string const name :
         {"plugin:", "plugin:window", "plugin:a|b|c", "plugin:|fetch",
          "plugin:__SHELL_CHANNEL__|fetch|more", "plugin:__SHELL_CHANNEL__|fetc"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(shell::route_command(authority, name, "main", "main", local_origin, local_origin),
                  refused_route(name));
    }
}

TEST(command_check, channel_data_fetch_passes_without_a_grant) {
    // Pins the constant's length, so a change to its spelling shows up next to the near-miss names
    // above.
    EXPECT_EQ(shell::channel_fetch_command.size(), 30u);
    auto const authority = program_authority();
    shell::command_route const expected{
        shell::route_kind::family_handler, "__SHELL_CHANNEL__", "fetch", {}};
    // The remote origin passes too: the fetch command needs neither a grant nor a local origin.
    for (auto const origin : {local_origin, remote_origin}) {
        SCOPED_TRACE(origin);
        EXPECT_EQ(shell::route_command(authority, shell::channel_fetch_command, "main", "main",
                                       origin, local_origin),
                  expected);
    }
}

// Any origin that is not exactly the served one loses the free pass: another scheme, a port, a
// longer host, userinfo, "null" and the empty string.
TEST(command_check, own_commands_need_a_grant_from_a_remote_origin) {
    auto const authority = program_authority();
    for (std::string_view const origin :
         {remote_origin, std::string_view("http://solvane.localhost"),
          std::string_view("http://solvane.localhost.example.com"),
          std::string_view("http://solvane.localhost:1430"),
          std::string_view("https://solvane.localhost"),
          std::string_view("solvane://localhost:8080"),
          std::string_view("solvane://localhost@example.com"), std::string_view("null"),
          std::string_view("")}) {
        for (auto const& name : own_commands) {
            SCOPED_TRACE(fmt::format("{} from '{}'", name, origin));
            EXPECT_EQ(shell::route_command(authority, name, "main", "main", origin, local_origin),
                      refused_route(name));
        }
    }
}

// Setting `app_manifest_present` removes the free pass for own commands, even from the local
// origin.
TEST(command_check, own_commands_need_a_grant_once_the_app_declares_a_manifest) {
    shell::resolved_permissions resolved;
    resolved.app_manifest_present = true;
    auto const authority = authority_with(std::move(resolved));
    for (auto const& name : own_commands) {
        SCOPED_TRACE(name);
        EXPECT_EQ(shell::route_command(authority, name, "main", "main", local_origin, local_origin),
                  refused_route(name));
    }
}

// The rows expect a match of the whole served origin, followed by the end of the text or by '/',
// '?' or '#'. The scheme is compared case-sensitively, and an empty served origin makes nothing
// local.
TEST(command_check, local_means_the_served_origin_whole) {
    struct row {
        std::string_view origin;
        std::string_view served;
        bool local;
    };
    std::vector<row> const rows{
        {"solvane://localhost", "solvane://localhost", true},
        {"solvane://localhost/index.html", "solvane://localhost", true},
        {"solvane://localhost?x", "solvane://localhost", true},
        {"solvane://localhost#top", "solvane://localhost", true},
        // The plain-http form is a network address (*.localhost is loopback) unless it is what
        // the backend serves.
        {"http://solvane.localhost", "solvane://localhost", false},
        {"http://solvane.localhost/", "solvane://localhost", false},
        {"http://solvane.localhost", "http://solvane.localhost", true},
        {"solvane://localhost", "http://solvane.localhost", false},
        {"solvane://localhost:8080", "solvane://localhost", false},
        {"solvane://localhostx", "solvane://localhost", false},
        {"solvane://localhost.example.com", "solvane://localhost", false},
        {"solvane://localhost@example.com", "solvane://localhost", false},
        {"https://solvane.localhost", "solvane://localhost", false},
        {"SOLVANE://localhost", "solvane://localhost", false},
        {"http://localhost", "solvane://localhost", false},
        {"", "solvane://localhost", false},
        // A backend that serves no pages has no local origin at all.
        {"", "", false},
        {"null", "", false},
    };
    for (auto const& expected : rows) {
        SCOPED_TRACE(fmt::format("{} with {} served", expected.origin, expected.served));
        EXPECT_EQ(shell::is_local_origin(expected.origin, expected.served), expected.local);
    }
}

// The rows expect the exact lowercase "plugin:" prefix. The family runs up to the first bar and
// the command up to the next bar. Missing parts come back empty, anything after a second bar is
// dropped, and any other prefix gives `nullopt`.
TEST(command_check, family_names_split_at_their_bars) {
    struct row {
        std::string_view name;
        std::optional<shell::family_command_name> split;
    };
    std::vector<row> const rows{
        {"plugin:window|set_size", shell::family_command_name{"window", "set_size"}},
        {"plugin:updater|check", shell::family_command_name{"updater", "check"}},
        {"plugin:", shell::family_command_name{"", ""}},
        {"plugin:window", shell::family_command_name{"window", ""}},
        {"plugin:a|b|c", shell::family_command_name{"a", "b"}},
        {"plugin:|", shell::family_command_name{"", ""}},
        {"plugin", std::nullopt},
        {"Plugin:window|set_size", std::nullopt},
        {"start_drag", std::nullopt},
        {"", std::nullopt},
    };
    for (auto const& expected : rows) {
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(shell::split_family_command(expected.name), expected.split);
    }
}

// Only the exact key matches: a changed character, a prefix, a longer text, the empty text and an
// uppercase copy all fail.
TEST(command_check, invoke_key_must_match_whole) {
    struct row {
        std::string_view given;
        bool matches;
    };
    std::vector<row> const rows{
        {"3f9a1c", true},   {"3f9a1d", false}, {"3f9a1", false},
        {"3f9a1c0", false}, {"", false},       {"3F9A1C", false},
    };
    for (auto const& expected : rows) {
        SCOPED_TRACE(expected.given);
        EXPECT_EQ(shell::invoke_key_matches("3f9a1c", expected.given), expected.matches);
    }
}

// The first `set_size` grant covers the "main" window from the local origin and has no scope. The
// second covers any webview, but only from the listed remote origin, and points at scope 7.
// `start_drag` gets one grant, for any window, from that remote origin only.
shell::resolved_permissions granting_set_size() {
    shell::resolved_permissions resolved;
    resolved.command_grants["plugin:window|set_size"] = {
        shell::command_grant{.windows = {"main"},
                             .webviews = {},
                             .admits_local = true,
                             .remote_origins = {},
                             .scope = {}},
        shell::command_grant{.windows = {},
                             .webviews = {"*"},
                             .admits_local = false,
                             .remote_origins = {"https://example.com"},
                             .scope = 7},
    };
    resolved.command_grants["start_drag"] = {
        shell::command_grant{.windows = {"*"},
                             .webviews = {},
                             .admits_local = false,
                             .remote_origins = {"https://example.com"},
                             .scope = {}},
    };
    resolved.grant_scopes[7] =
        shell::scope_values{.allowed = std::vector<nlohmann::json>{"a"}, .denied = std::nullopt};
    return resolved;
}

// A grant covers the caller when its window or webview list names the caller or holds "*", and the
// origin passes: a local origin needs `admits_local`, and a remote one must be listed. So "main,
// local" gets only the first grant, because the second does not admit local, and "other, local"
// gets none.
TEST(command_check, find_grants_answers_the_grants_that_cover_the_caller) {
    auto const resolved = granting_set_size();
    auto const& grants = resolved.command_grants.at("plugin:window|set_size");
    auto const authority = authority_with(resolved);
    shell::request_origin const local{true, std::string(local_origin)};
    shell::request_origin const remote{false, std::string(remote_origin)};
    shell::request_origin const other_remote{false, "https://example.org"};

    struct row {
        std::string name;
        std::string_view window;
        std::string_view webview;
        shell::request_origin origin;
        std::optional<std::vector<shell::command_grant>> found;
    };
    std::vector<row> const rows{
        {"main window, local", "main", "main", local, std::vector{grants[0]}},
        {"other window, local", "other", "other", local, std::nullopt},
        {"main window, remote", "main", "main", remote, std::vector{grants[1]}},
        {"other window, remote", "other", "other", remote, std::vector{grants[1]}},
        {"main window, another remote", "main", "main", other_remote, std::nullopt},
    };
    for (auto const& expected : rows) {
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(authority.find_grants("plugin:window|set_size", expected.window, expected.webview,
                                        expected.origin),
                  expected.found);
    }
    // A command with no entry gives `nullopt`, and an unknown scope id likewise gives `nullopt`.
    EXPECT_EQ(authority.find_grants("plugin:window|close", "main", "main", local), std::nullopt);
    EXPECT_EQ(authority.grant_scope(7), resolved.grant_scopes.at(7));
    EXPECT_EQ(authority.grant_scope(8), std::nullopt);
}

TEST(command_check, granted_commands_pass_to_their_handlers) {
    auto const authority = authority_with(granting_set_size());
    // A granted family command goes to its family handler with the split family and command.
    EXPECT_EQ(shell::route_command(authority, "plugin:window|set_size", "main", "main",
                                   local_origin, local_origin),
              (shell::command_route{shell::route_kind::family_handler, "window", "set_size", {}}));
    EXPECT_EQ(shell::route_command(authority, "plugin:window|set_size", "other", "other",
                                   local_origin, local_origin),
              refused_route("plugin:window|set_size"));
    // The `start_drag` grant lets this own command through from the remote origin, while
    // `close_window`, which has no grant, stays refused.
    EXPECT_EQ(
        shell::route_command(authority, "start_drag", "main", "main", remote_origin, local_origin),
        app_route("start_drag"));
    EXPECT_EQ(shell::route_command(authority, "close_window", "main", "main", remote_origin,
                                   local_origin),
              refused_route("close_window"));
}

// The refusal names only a "nowhere" window that is not the caller, and `find_grants` still
// returns `nullopt`, so the entry outweighs both grants. Refusals apply per command, so
// `start_drag` is unaffected.
TEST(command_check, a_refusal_entry_outweighs_every_grant) {
    auto resolved = granting_set_size();
    resolved.command_refusals["plugin:window|set_size"] = {
        shell::command_grant{.windows = {"nowhere"},
                             .webviews = {},
                             .admits_local = false,
                             .remote_origins = {},
                             .scope = {}},
    };
    auto const authority = authority_with(std::move(resolved));
    shell::request_origin const local{true, std::string(local_origin)};
    EXPECT_EQ(authority.find_grants("plugin:window|set_size", "main", "main", local), std::nullopt);
    EXPECT_EQ(shell::route_command(authority, "plugin:window|set_size", "main", "main",
                                   local_origin, local_origin),
              refused_route("plugin:window|set_size"));
    EXPECT_EQ(
        shell::route_command(authority, "start_drag", "main", "main", remote_origin, local_origin),
        app_route("start_drag"));
}

// Both the move constructor and the move assignment must carry over the flag, the grants and the
// manifest table.
TEST(command_check, a_moved_authority_keeps_its_grants_and_flag) {
    shell::resolved_permissions resolved = granting_set_size();
    resolved.app_manifest_present = true;
    auto source = authority_with(std::move(resolved));
    shell::permission_authority moved(std::move(source));
    shell::request_origin const local{true, std::string(local_origin)};
    EXPECT_TRUE(moved.app_manifest_present());
    EXPECT_TRUE(moved.find_grants("plugin:window|set_size", "main", "main", local).has_value());
    // Same manifest count that the context test expects.
    EXPECT_EQ(moved.manifests().size(), 11u);

    auto target = program_authority();
    target = std::move(moved);
    EXPECT_TRUE(target.app_manifest_present());
    EXPECT_TRUE(target.find_grants("plugin:window|set_size", "main", "main", local).has_value());
}

} // namespace
