/*
 * Works out which proxies the environment asks for and puts a proxy text into the form handed to
 * libcurl. read_proxy_environment resolves each scheme's variable against ALL_PROXY through
 * first_set. The lookup is injected, so tests can pass a map while the program passes
 * process_environment_value. normalise_proxy_url is separate and checks only a text's scheme.
 */
#include "update/http/proxy_environment.hpp"

#include "update/url/absolute_url.hpp"

#include <fmt/format.h>

#include <array>
#include <cstdlib>

namespace solvane::update {

namespace {

// Returns the first name whose value is present and non-empty, so an empty upper-case variable
// lets the lower-case one through.
std::optional<std::string> first_set(environment_lookup const& lookup,
                                     std::initializer_list<std::string_view> names) {
    for (auto name : names) {
        auto value = lookup(name);
        if (value && !value->empty())
            return value;
    }
    return std::nullopt;
}

} // namespace

proxy_environment read_proxy_environment(environment_lookup const& lookup) {
    auto all = first_set(lookup, {"ALL_PROXY", "all_proxy"});
    bool is_cgi = lookup("REQUEST_METHOD").has_value();
    // Under CGI only the lower-case http_proxy is read.
    auto http = is_cgi ? first_set(lookup, {"http_proxy"})
                       : first_set(lookup, {"HTTP_PROXY", "http_proxy"});
    auto https = first_set(lookup, {"HTTPS_PROXY", "https_proxy"});
    proxy_environment environment;
    // A scheme's own variable wins, and ALL_PROXY fills the gap. For example, with only all_proxy
    // set to "p", both http and https get "p".
    environment.http = http ? http : all;
    environment.https = https ? https : all;
    environment.no_proxy = first_set(lookup, {"NO_PROXY", "no_proxy"});
    return environment;
}

std::optional<std::string> process_environment_value(std::string_view name) {
    // std::getenv needs a null-terminated name, which a string_view does not promise, so the name
    // is copied first.
    std::string key(name);
    if (auto* value = std::getenv(key.c_str()))
        return std::string(value);
    return std::nullopt;
}

shell::result<std::string> normalise_proxy_url(std::string_view text) {
    std::string with_scheme(text);
    if (text.find("://") == std::string_view::npos)
        with_scheme = "http://" + with_scheme;
    auto url = TRY(parse_absolute_url(with_scheme));
    static constexpr std::array<std::string_view, 6> accepted{"http",    "https",  "socks4",
                                                              "socks4a", "socks5", "socks5h"};
    for (auto scheme : accepted) {
        if (url.scheme == scheme)
            return url.text;
    }
    return shell::error(fmt::format("unknown proxy scheme `{}`", url.scheme));
}

} // namespace solvane::update
