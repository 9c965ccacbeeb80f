#include <update/absolute_url.hpp>

#include <gtest/gtest.h>

namespace {

using solvane::update::parse_absolute_url;

TEST(absolute_url, prints_the_normalised_text) {
    struct row {
        char const* text;
        char const* normalised;
        char const* scheme;
    };
    row const rows[] = {
        {"https://updates.example.com/latest.json", "https://updates.example.com/latest.json",
         "https"},
        {"HTTPS://Updates.Example.COM:443/a/../latest.json?x=1#top",
         "https://updates.example.com/latest.json?x=1#top", "https"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/", "http"},
        {"  https://example.com/a b\n", "https://example.com/a%20b", "https"},
        {"https://example.com/\xc3\xa9", "https://example.com/%c3%a9", "https"},
        {"http://[::1]:9/x", "http://[::1]:9/x", "http"},
        {"file:///etc/hosts", "file:///etc/hosts", "file"},
    };
    for (auto const& [text, normalised, scheme] : rows) {
        SCOPED_TRACE(text);
        auto url = parse_absolute_url(text);
        ASSERT_FALSE(url.is_error()) << url.get_error().text();
        EXPECT_EQ(url->text, normalised);
        EXPECT_EQ(url->scheme, scheme);
    }
}

TEST(absolute_url, refuses_what_is_not_an_absolute_url) {
    struct row {
        char const* text;
        char const* error;
    };
    row const rows[] = {
        {"latest.json", "relative URL without a base"},
        {"/latest.json", "relative URL without a base"},
        {"", "relative URL without a base"},
        {"1http://example.com", "relative URL without a base"},
        {"https://", "empty host"},
        {"https://example.com:99999/", "invalid port number"},
        {"https://exa mple.com/", "invalid domain character"},
    };
    for (auto const& [text, error] : rows) {
        SCOPED_TRACE(text);
        auto url = parse_absolute_url(text);
        ASSERT_TRUE(url.is_error());
        EXPECT_EQ(url.get_error().text(), error);
    }
}

} // namespace
