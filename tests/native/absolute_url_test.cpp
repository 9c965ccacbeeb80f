#include <update/absolute_url.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

using solvane::update::parse_absolute_url;
using solvane::update::resolve_url;

TEST(absolute_url, prints_the_normalised_text) {
    struct row {
        std::string text;
        char const* normalised;
        char const* scheme;
    };
    using namespace std::string_literals;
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
        // Control bytes, a NUL above all, are kept and encoded, never the end of the text.
        {"https://dl.example/a\0b.exe"s, "https://dl.example/a%00b.exe", "https"},
        {"https://dl.example/x?q=a\0b#c\0d"s, "https://dl.example/x?q=a%00b#c%00d", "https"},
        {"https://dl.example/\x01\x1f\x7f", "https://dl.example/%01%1F%7F", "https"},
        {"https://us\0er@dl.example/"s, "https://us%00er@dl.example/", "https"},
        {"https://dl.example/x.exe\0"s, "https://dl.example/x.exe", "https"},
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
        std::string text;
        char const* error;
    };
    using namespace std::string_literals;
    row const rows[] = {
        {"latest.json", "relative URL without a base"},
        {"/latest.json", "relative URL without a base"},
        {"", "relative URL without a base"},
        {"1http://example.com", "relative URL without a base"},
        {"https://", "empty host"},
        {"https://example.com:99999/", "invalid port number"},
        {"https://exa mple.com/", "invalid domain character"},
        {"https://dl.exa\0mple/x.exe"s, "invalid domain character"},
        {"https://dl.exa\x01mple/x.exe", "invalid domain character"},
        {"https://dl.exa\x7fmple/x.exe", "invalid domain character"},
        {"https://dl.exa%7Fmple/x.exe", "invalid domain character"},
        {"https://dl.exa|mple/x.exe", "invalid domain character"},
        {"https://dl.example\0/x.exe"s, "invalid domain character"},
        {"https://dl.example:44\03/"s, "invalid port number"},
        {"ht\0tps://dl.example/"s, "relative URL without a base"},
    };
    for (auto const& [text, error] : rows) {
        SCOPED_TRACE(text);
        auto url = parse_absolute_url(text);
        ASSERT_TRUE(url.is_error());
        EXPECT_EQ(url.get_error().text(), error);
    }
}

TEST(absolute_url, resolves_a_reference_against_the_url_it_came_from) {
    struct row {
        char const* reference;
        char const* resolved;
    };
    row const rows[] = {
        {"/ok", "https://updates.example/ok"},
        {"ok.json", "https://updates.example/a/ok.json"},
        {"../up", "https://updates.example/up"},
        {"?q=1", "https://updates.example/a/b.json?q=1"},
        {"//cdn.example/x", "https://cdn.example/x"},
        {"http://other.example/y", "http://other.example/y"},
    };
    auto base = parse_absolute_url("https://updates.example/a/b.json").release_value();
    for (auto const& [reference, resolved] : rows) {
        SCOPED_TRACE(reference);
        auto url = resolve_url(reference, base);
        ASSERT_FALSE(url.is_error()) << url.get_error().text();
        EXPECT_EQ(url->text, resolved);
    }
    auto refused = resolve_url("https://exa%7cmple/", base);
    ASSERT_TRUE(refused.is_error());
    EXPECT_EQ(refused.get_error().text(), "invalid domain character");
}

} // namespace
