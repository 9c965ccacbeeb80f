/*
 * Decides whether a page's command request may proceed. It checks origins, compares the invoke key
 * and splits "plugin:" family names. route_command combines these with the authority's lookup to
 * choose the application handler, a family handler or a refusal.
 */
#include <shell/command_check.hpp>

#include <cstddef>

namespace shell {

namespace {

constexpr std::string_view family_prefix = "plugin:";

bool is_on_origin(std::string_view url, std::string_view origin) {
    if (!url.starts_with(origin))
        return false;
    if (url.size() == origin.size())
        return true;
    // Anything but the start of a path, query or fragment would make a different host or port.
    char const next = url[origin.size()];
    return next == '/' || next == '?' || next == '#';
}

} // namespace

bool is_local_origin(std::string_view origin_url, std::string_view served_origin) {
    // An empty served origin makes no page local.
    return !served_origin.empty() && is_on_origin(origin_url, served_origin);
}

bool invoke_key_matches(std::string_view expected_key, std::string_view given_key) {
    // Every byte of the expected key is compared whatever the given key holds, with bytes past its
    // end counting as 0. The differences are ORed together, so the time taken depends only on the
    // expected key's length. A length mismatch alone forces a mismatch.
    unsigned char difference = expected_key.size() == given_key.size() ? 0 : 1;
    for (std::size_t index = 0; index < expected_key.size(); ++index) {
        unsigned char const given =
            index < given_key.size() ? static_cast<unsigned char>(given_key[index]) : 0;
        difference |= static_cast<unsigned char>(expected_key[index]) ^ given;
    }
    return difference == 0;
}

std::optional<family_command_name> split_family_command(std::string_view name) {
    if (!name.starts_with(family_prefix))
        return std::nullopt;
    auto const rest = name.substr(family_prefix.size());
    auto const family_end = rest.find('|');
    // For example, "plugin:fs|read|x" gives family "fs" and command "read", while "plugin:fs"
    // gives an empty command.
    if (family_end == std::string_view::npos)
        return family_command_name{rest, {}};
    auto const after_bar = rest.substr(family_end + 1);
    return family_command_name{rest.substr(0, family_end),
                               after_bar.substr(0, after_bar.find('|'))};
}

std::string refusal_text(std::string_view name) {
    std::string text = "Command ";
    text.append(name);
    text.append(" not allowed by ACL");
    return text;
}

command_route route_command(permission_authority const& authority, std::string_view name,
                            std::string_view window_label, std::string_view webview_label,
                            std::string_view origin_url, std::string_view served_origin) {
    request_origin const origin{is_local_origin(origin_url, served_origin),
                                std::string(origin_url)};
    auto const lookup = authority.lookup(name, window_label, webview_label, origin);
    auto const family_command = split_family_command(name);

    if (!family_command) {
        // The application's own commands need no grant from its own pages unless it declares a
        // manifest for them.
        bool const passes =
            (origin.is_local && !lookup.app_manifest_present) || lookup.grants.has_value();
        if (passes)
            return {route_kind::app_handler, {}, std::string(name), {}};
        return {route_kind::refused, {}, {}, refusal_text(name)};
    }

    // The channel-data fetch command is routed to its family even without a grant.
    if (lookup.grants.has_value() || name == channel_fetch_command)
        return {route_kind::family_handler,
                std::string(family_command->family),
                std::string(family_command->command),
                {}};
    return {route_kind::refused, {}, {}, refusal_text(name)};
}

} // namespace shell
