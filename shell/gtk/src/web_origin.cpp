/*
 * Splits a URI by hand into scheme, authority and the rest, then derives its origin or request
 * path from those parts. A URI without a valid scheme followed by "//" gives origin "null" and
 * path "/", and navigation is never allowed to a "null" origin.
 */
#include <shell/gtk/web_origin.hpp>

#include <algorithm>
#include <cctype>
#include <optional>

namespace shell::gtk {

namespace {

struct uri_parts {
    std::string_view scheme;
    std::string_view authority;
    std::string_view rest;
};

bool is_scheme_character(char character) {
    return std::isalnum(static_cast<unsigned char>(character)) || character == '+' ||
           character == '-' || character == '.';
}

std::optional<uri_parts> split_hierarchical_uri(std::string_view uri) {
    auto const colon = uri.find(':');
    // A leading colon means the scheme is empty, and a missing colon means there is no scheme at
    // all.
    if (colon == 0 || colon == std::string_view::npos)
        return std::nullopt;
    auto const scheme = uri.substr(0, colon);
    if (!std::isalpha(static_cast<unsigned char>(scheme.front())) ||
        !std::all_of(scheme.begin(), scheme.end(), is_scheme_character))
        return std::nullopt;
    auto const after_scheme = uri.substr(colon + 1);
    if (!after_scheme.starts_with("//"))
        return std::nullopt;
    auto const hierarchy = after_scheme.substr(2);
    auto const authority_end = hierarchy.find_first_of("/?#");
    auto const authority = hierarchy.substr(0, authority_end);
    auto const rest = authority_end == std::string_view::npos ? std::string_view()
                                                              : hierarchy.substr(authority_end);
    return uri_parts{scheme, authority, rest};
}

std::string lower(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char character) { return std::tolower(character); });
    return lowered;
}

} // namespace

std::string origin_of_uri(std::string_view uri) {
    auto const parts = split_hierarchical_uri(uri);
    if (!parts)
        return "null";
    auto host_and_port = parts->authority;
    // Userinfo is cut at the last '@', so "u@h:1" becomes "h:1".
    if (auto const at = host_and_port.rfind('@'); at != std::string_view::npos)
        host_and_port = host_and_port.substr(at + 1);
    // An empty host, or a port with no host, has no origin.
    if (host_and_port.empty() || host_and_port.front() == ':')
        return "null";
    return lower(parts->scheme) + "://" + lower(host_and_port);
}

std::string request_path_of_uri(std::string_view uri) {
    auto const parts = split_hierarchical_uri(uri);
    if (!parts)
        return "/";
    // The rest begins at '/', '?' or '#', so "?q" alone leaves an empty path, which falls back to
    // "/".
    auto path = parts->rest.substr(0, parts->rest.find_first_of("?#"));
    if (path.empty())
        return "/";
    return std::string(path);
}

bool is_navigation_allowed(std::string_view uri, std::string_view page_origin) {
    auto const origin = origin_of_uri(uri);
    return origin != "null" && origin == page_origin;
}

} // namespace shell::gtk
