/*
 * Tests read_proxy_environment, which takes proxies for http and https, and the no-proxy list,
 * from variables supplied by a lookup callback. It also tests normalise_proxy_url, which turns
 * proxy text into a URL or an error. The table fixes the order of lookup: the upper-case name
 * before the lower-case one, a scheme's own variable before ALL_PROXY, empty values as unset, and
 * a CGI exception.
 */
#include <update/http/proxy_environment.hpp>

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace solvane::update;

// Adapts a map to the lookup callback; a name missing from the map reads as unset.
proxy_environment read(std::map<std::string, std::string> const& variables) {
    return read_proxy_environment([&](std::string_view name) -> std::optional<std::string> {
        auto found = variables.find(std::string(name));
        if (found == variables.end())
            return std::nullopt;
        return found->second;
    });
}

// The CGI rows rely on a well-known fact: a CGI server passes request headers as HTTP_ variables,
// so HTTP_PROXY may come from a request's Proxy header. With REQUEST_METHOD present, even if
// empty, only upper-case HTTP_PROXY is skipped. Lower-case http_proxy, HTTPS_PROXY and ALL_PROXY
// are still read.
TEST(proxy_environment, picks_each_schemes_proxy) {
    struct row {
        char const* name;
        std::map<std::string, std::string> variables;
        std::optional<std::string> http;
        std::optional<std::string> https;
        std::optional<std::string> no_proxy;
    };
    row const rows[] = {
        {"none", {}, {}, {}, {}},
        {"upper case",
         {{"HTTP_PROXY", "h:1"}, {"HTTPS_PROXY", "s:2"}, {"NO_PROXY", "a.example"}},
         "h:1",
         "s:2",
         "a.example"},
        {"lower case",
         {{"http_proxy", "h:1"}, {"https_proxy", "s:2"}, {"no_proxy", "b"}},
         "h:1",
         "s:2",
         "b"},
        {"upper case first",
         {{"HTTP_PROXY", "H"}, {"http_proxy", "h"}, {"HTTPS_PROXY", "S"}, {"https_proxy", "s"}},
         "H",
         "S",
         {}},
        {"all for both", {{"ALL_PROXY", "socks5h://a:1"}}, "socks5h://a:1", "socks5h://a:1", {}},
        {"all in lower case", {{"all_proxy", "a:1"}}, "a:1", "a:1", {}},
        {"own scheme before all", {{"ALL_PROXY", "a"}, {"HTTPS_PROXY", "s"}}, "a", "s", {}},
        {"empty counts as unset",
         {{"HTTP_PROXY", ""}, {"http_proxy", "h"}, {"NO_PROXY", ""}},
         "h",
         {},
         {}},
        {"CGI ignores upper-case HTTP_PROXY",
         {{"REQUEST_METHOD", "GET"}, {"HTTP_PROXY", "attacker:1"}},
         {},
         {},
         {}},
        {"CGI keeps the others",
         {{"REQUEST_METHOD", "GET"},
          {"HTTP_PROXY", "x"},
          {"http_proxy", "h"},
          {"HTTPS_PROXY", "s"}},
         "h",
         "s",
         {}},
        {"CGI falls back to all",
         {{"REQUEST_METHOD", ""}, {"HTTP_PROXY", "x"}, {"ALL_PROXY", "a"}},
         "a",
         "a",
         {}},
    };
    // Each row checks all three fields, so a value that leaks into the wrong scheme fails too.
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        auto environment = read(row.variables);
        EXPECT_EQ(environment.http, row.http);
        EXPECT_EQ(environment.https, row.https);
        EXPECT_EQ(environment.no_proxy, row.no_proxy);
    }
}

TEST(proxy_environment, accepts_only_http_https_and_socks_proxies) {
    struct row {
        char const* text;
        char const* normalised;
    };
    row const accepted[] = {
        {"127.0.0.1:8888", "http://127.0.0.1:8888/"},
        {"proxy.example:3128", "http://proxy.example:3128/"},
        {"[::1]:3128", "http://[::1]:3128/"},
        {"http://proxy.example:3128", "http://proxy.example:3128/"},
        {"HTTPS://Proxy.example", "https://proxy.example/"},
        // A socks scheme is not one of the special schemes of URLs: no "/" is added for a path.
        {"socks4://p:1", "socks4://p:1"},
        {"socks4a://p:1", "socks4a://p:1"},
        {"socks5://user:secret@p:1", "socks5://user:secret@p:1"},
        {"socks5h://p:1", "socks5h://p:1"},
    };
    for (auto const& [text, normalised] : accepted) {
        SCOPED_TRACE(text);
        auto proxy = normalise_proxy_url(text);
        ASSERT_FALSE(proxy.is_error()) << proxy.get_error().text();
        EXPECT_EQ(proxy.value(), normalised);
    }
    EXPECT_EQ(normalise_proxy_url("ftp://p:21").get_error().text(), "unknown proxy scheme `ftp`");
    EXPECT_EQ(normalise_proxy_url("file:///tmp/socket").get_error().text(),
              "unknown proxy scheme `file`");
    // 99999 exceeds the largest port, 65535.
    EXPECT_EQ(normalise_proxy_url("http://p:99999").get_error().text(), "invalid port number");
}

} // namespace
