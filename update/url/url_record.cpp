/*
 * Turns a url_record back into URL text and answers which schemes are special and what their
 * default ports are, using one fixed table that both lookups search. serialize_url writes each
 * stored part as it is, adding only the delimiters.
 */
#include "update/url/url_record.hpp"

#include <array>
#include <utility>

namespace solvane::update {

namespace {

struct special_scheme {
    std::string_view name;
    std::optional<std::uint16_t> port;
};

// "file" is special but has no default port, so default_port gives none for it, just as for an
// unknown scheme.
constexpr std::array<special_scheme, 6> special_schemes{{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

// The match is exact and case-sensitive, and the returned pointer points into the static table.
special_scheme const* find_special_scheme(std::string_view scheme) {
    for (auto const& special : special_schemes) {
        if (special.name == scheme)
            return &special;
    }
    return nullptr;
}

} // namespace

bool url_record::is_special() const {
    return is_special_scheme(scheme);
}

bool is_special_scheme(std::string_view scheme) {
    return find_special_scheme(scheme) != nullptr;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    auto const* special = find_special_scheme(scheme);
    return special ? special->port : std::nullopt;
}

std::string serialize_url(url_record const& url) {
    std::string output = url.scheme + ":";
    if (url.host) {
        output += "//";
        if (url.includes_credentials()) {
            output += url.username;
            if (!url.password.empty())
                output += ":" + url.password;
            output += "@";
        }
        output += *url.host;
        if (url.port)
            output += ":" + std::to_string(*url.port);
    }
    if (url.opaque_path) {
        output += *url.opaque_path;
    } else {
        // Without this a path that begins with an empty segment would be read back as a host.
        if (!url.host && url.path.size() > 1 && url.path.front().empty())
            output += "/.";
        // For example, no host and path {"", "x"} give "s:/.//x".
        for (auto const& segment : url.path)
            output += "/" + segment;
    }
    if (url.query)
        output += "?" + *url.query;
    if (url.fragment)
        output += "#" + *url.fragment;
    return output;
}

} // namespace solvane::update
