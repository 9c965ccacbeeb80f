#pragma once

#include <shell/permissions.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace shell {

// The shell's own command that serves its data channels to the page; it passes the check
// without a grant.
inline constexpr std::string_view channel_fetch_command = "plugin:__SHELL_CHANNEL__|fetch";

// True when the request's origin ("scheme://host[:port]", or a URL on it) is the origin the running
// backend serves its embedded pages from. The host must match whole: with "solvane://localhost"
// served, "solvane://localhost.example.com", "solvane://localhost:8080" or
// "http://solvane.localhost" is remote.
[[nodiscard]] bool is_local_origin(std::string_view origin_url, std::string_view served_origin);

// Compares the key a request carries with the shell's invoke key in time that does not depend on
// where they differ, so a page cannot guess the key byte by byte.
[[nodiscard]] bool invoke_key_matches(std::string_view expected_key, std::string_view given_key);

// "plugin:<family>|<command>[|...]": the family's short name and the command. A name without a bar
// has an empty command.
struct family_command_name {
    std::string_view family;
    std::string_view command;

    friend bool operator==(family_command_name const&, family_command_name const&) = default;
};

// The family and command of a family command, or none for an own command of the application.
[[nodiscard]] std::optional<family_command_name> split_family_command(std::string_view name);

// "Command <name> not allowed by ACL", with the name exactly as sent.
[[nodiscard]] std::string refusal_text(std::string_view name);

enum class route_kind { app_handler, family_handler, refused };

struct command_route {
    route_kind kind = route_kind::refused;
    // Short family name and command for a family command; empty family for an own command.
    std::string family;
    std::string command;
    // The page's failure answer when refused; empty otherwise.
    std::string refusal_text;

    friend bool operator==(command_route const&, command_route const&) = default;
};

// Where a page's command goes, decided before any handler runs; served_origin is the origin of
// the embedded pages. Takes the authority's lock for the grant lookup only.
[[nodiscard]] command_route route_command(permission_authority const& authority,
                                          std::string_view name, std::string_view window_label,
                                          std::string_view webview_label,
                                          std::string_view origin_url,
                                          std::string_view served_origin);

} // namespace shell
