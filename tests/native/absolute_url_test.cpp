#include <update/url/absolute_url.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using solvane::update::parse_absolute_url;
using solvane::update::resolve_url;

TEST(absolute_url, prints_the_normalised_text) {
    struct row {
        std::string text;
        std::string normalised;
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
        {"https://example.com/\xc3\xa9", "https://example.com/%C3%A9", "https"},
        {"http://[::1]:9/x", "http://[::1]:9/x", "http"},
        {"file:///etc/hosts", "file:///etc/hosts", "file"},
        // Control bytes, a NUL above all, are kept and encoded, never the end of the text.
        {"https://dl.example/a\0b.exe"s, "https://dl.example/a%00b.exe", "https"},
        {"https://dl.example/x?q=a\0b#c\0d"s, "https://dl.example/x?q=a%00b#c%00d", "https"},
        {"https://dl.example/\x01\x1f\x7f", "https://dl.example/%01%1F%7F", "https"},
        {"https://us\0er@dl.example/"s, "https://us%00er@dl.example/", "https"},
        {"https://dl.example/x.exe\0"s, "https://dl.example/x.exe", "https"},
        // A "\" in an http or https URL is a "/": it ends the host, it is never part of a user.
        {"https://cdn.example.com\\@evil.test/app.exe",
         "https://cdn.example.com/@evil.test/app.exe", "https"},
        {"http://evil.test\\\\@cdn.example.com/", "http://evil.test//@cdn.example.com/", "http"},
        {"http://example.com\\\\foo\\\\bar", "http://example.com//foo//bar", "http"},
        {"http://a:b@c\\", "http://a:b@c/", "http"},
        {"http:\\\\www.example.com\\foo", "http://www.example.com/foo", "http"},
        // Only the last "@" ends the user information.
        {"https://@@@example", "https://%40%40@example/", "https"},
        {"http://f:21/ b ? d # e ", "http://f:21/%20b%20?%20d%20#%20e", "http"},
        // Numbers are an IPv4 address, whatever their base, a trailing dot allowed.
        {"http://127.0.0.1./", "http://127.0.0.1/", "http"},
        {"http://0x7f.1./", "http://127.0.0.1/", "http"},
        {"http://192.168.257.", "http://192.168.1.1/", "http"},
        {"http://999999999.", "http://59.154.201.255/", "http"},
        {"https://0x.0x.0", "https://0.0.0.0/", "https"},
        {"http://0300.0250.1.1/", "http://192.168.1.1/", "http"},
        {"http://[0:0::1]", "http://[::1]/", "http"},
        {"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/", "http"},
        {"https://fa\xc3\x9f.example/", "https://xn--fa-hia.example/", "https"},
        {"http://\xef\xbc\x91\xef\xbc\x92\xef\xbc\x97.0.0.1/", "http://127.0.0.1/", "http"},
        {"http://ex%41mple.com/", "http://example.com/", "http"},
        // An ASCII domain is only put in lower case, even one that claims to be Punycode and is
        // none. Node 20 refuses these, where the URL Standard keeps them.
        {"http://xn--a.com/", "http://xn--a.com/", "http"},
        {"http://XN--A.example/", "http://xn--a.example/", "http"},
        {"http://xn--.example/", "http://xn--.example/", "http"},
        // Symbols are read as browsers read them, a label longer than DNS allows too.
        {"https://%e2%98%83/", "https://xn--n3h/", "https"},
        {"http://\xe2\x98\x95.example/x", "http://xn--53h.example/x", "http"},
        {"http://-\xc3\xa9-.example./", "http://xn-----bja.example./", "http"},
        {"http://" + std::string(64, 'a') + ".\xc3\xa9/",
         "http://" + std::string(64, 'a') + ".xn--9ca/", "http"},
        {"https://example.com/?'\"<#'\"<", "https://example.com/?%27%22%3C#'%22%3C", "https"},
        {"foo://h/?'", "foo://h/?'", "foo"},
        {"https://example.com/a^b{}", "https://example.com/a%5Eb%7B%7D", "https"},
        {"https://@example.com/", "https://example.com/", "https"},
        {"https://:@example.com/", "https://example.com/", "https"},
        {"https://example.com/x?#", "https://example.com/x?#", "https"},
        {"https://example.com/a/%2e%2E/b/%2e/c", "https://example.com/b/c", "https"},
        {"foo:a b ?x", "foo:a b%20?x", "foo"},
        {"web+demo:/.//not-a-host/", "web+demo:/.//not-a-host/", "web+demo"},
        {"file://localhost/C|/x", "file:///C:/x", "file"},
    };
    for (auto const& [text, normalised, scheme] : rows) {
        SCOPED_TRACE(text);
        auto url = parse_absolute_url(text);
        ASSERT_FALSE(url.is_error()) << url.get_error().text();
        EXPECT_EQ(url->text, normalised);
        EXPECT_EQ(url->scheme, scheme);
    }
}

TEST(absolute_url, names_the_host_and_port_that_its_text_holds) {
    struct row {
        char const* text;
        char const* host;
        std::optional<int> port;
    };
    row const rows[] = {
        {"https://cdn.example.com\\@evil.test/app.exe", "cdn.example.com", std::nullopt},
        {"http://[2001:DB8::1]:8080/", "[2001:db8::1]", 8080},
        {"https://example.com:443/", "example.com", std::nullopt},
        {"foo://Ex%41mple:80/", "Ex%41mple", 80},
        {"mailto:someone@example.com", "", std::nullopt},
        {"file:///etc/hosts", "", std::nullopt},
    };
    for (auto const& [text, host, port] : rows) {
        SCOPED_TRACE(text);
        auto url = parse_absolute_url(text);
        ASSERT_FALSE(url.is_error()) << url.get_error().text();
        EXPECT_EQ(url->host, host);
        EXPECT_EQ(url->port ? std::optional<int>(*url->port) : std::nullopt, port);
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
        {"http://user@/x", "empty host"},
        {"http://:80/", "empty host"},
        {"http://example.com:8a", "invalid port number"},
        {"http://256.256.256.256", "invalid IPv4 address"},
        {"http://1.2.3.08", "invalid IPv4 address"},
        {"http://foo.0x4", "invalid IPv4 address"},
        {"http://4294967296", "invalid IPv4 address"},
        {"http://1.2.3.4.5", "invalid IPv4 address"},
        {"http://[::%31]", "invalid IPv6 address"},
        {"https://[fe80::1%25eth0]/x", "invalid IPv6 address"},
        {"http://[::1", "invalid IPv6 address"},
        {"http://[1::2::3]", "invalid IPv6 address"},
        // A soft hyphen is dropped by IDNA, and nothing is left.
        {"https://%C2%AD/", "empty host"},
        // The no-break and ideographic spaces become blanks.
        {"http://GOO\xc2\xa0\xe3\x80\x80goo.com", "invalid domain character"},
        // Full-width "%41" becomes "%41".
        {"http://\xef\xbc\x85\xef\xbc\x94\xef\xbc\x91.com", "invalid domain character"},
        {"http://ex%2fample/", "invalid domain character"},
        {"foo://a b/", "invalid domain character"},
        // Bytes that are not UTF-8, raw or escaped, stand for U+FFFD, which no domain holds.
        {"http://ex\xff"
         "ample.com/",
         "invalid international domain name"},
        {"http://ex%FFample.com/", "invalid international domain name"},
        {"http://a\xe2\x80\x8d"
         "b.com",
         "invalid international domain name"},
        {"http://a\xef\xbc\x9c"
         "b.\xc3\xa9/",
         "invalid domain character"},
        {"http://\xc3\xa9.xn--a/", "invalid international domain name"},
        // A NUL is part of the domain, never its end: it goes through IDNA with the rest, and
        // no domain may hold it. The host before it is not reached.
        {"http://bank.example%00\xc3\xa9/", "invalid domain character"},
        {"http://127.0.0.1%00\xc3\xa9/", "invalid domain character"},
        {"https://10.0.0.1%00\xc3\xa9.evil.example/", "invalid domain character"},
        {"http://bank.example\0\xc3\xa9/"s, "invalid domain character"},
        {"http://\xc3\xa9\0/"s, "invalid domain character"},
        // Node 20 accepts the next three, which UTS #46 refuses. A label of one Arabic-Indic digit
        // and one that begins with a digit and holds Hebrew break the Bidi Rule, whose first
        // character must be a letter; a Punycode label that decodes to ASCII alone is no Punycode.
        {"http://\xd9\xa1.a/", "invalid international domain name"},
        {"http://1\xd7\x90.com/", "invalid international domain name"},
        {"http://\xc3\xa9.xn--ab-/", "invalid international domain name"},
    };
    for (auto const& [text, error] : rows) {
        SCOPED_TRACE(text);
        auto url = parse_absolute_url(text);
        ASSERT_TRUE(url.is_error()) << url->text;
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
        {"\\\\cdn.example.com\\x", "https://cdn.example.com/x"},
        {"..\\..\\..\\up", "https://updates.example/up"},
        {"#f", "https://updates.example/a/b.json?q=0#f"},
        {"", "https://updates.example/a/b.json?q=0"},
        {"https:x", "https://updates.example/a/x"},
        {"//0x7f.1:8080/x", "https://127.0.0.1:8080/x"},
        {" /a\tb ", "https://updates.example/ab"},
    };
    auto base = parse_absolute_url("https://updates.example/a/b.json?q=0#top").release_value();
    for (auto const& [reference, resolved] : rows) {
        SCOPED_TRACE(reference);
        auto url = resolve_url(reference, base);
        ASSERT_FALSE(url.is_error()) << url.get_error().text();
        EXPECT_EQ(url->text, resolved);
    }
    struct refused_row {
        char const* reference;
        char const* error;
    };
    refused_row const refused_rows[] = {
        {"https://exa%7cmple/", "invalid domain character"},
        // A redirect whose host a NUL would cut short names no host at all.
        {"//127.0.0.1%00\xc3\xa9/x", "invalid domain character"},
        {"//bank.example%00\xc3\xa9/x", "invalid domain character"},
        {"https://10.0.0.1%00\xc3\xa9.evil.example/", "invalid domain character"},
        {"//\xe2\x80\x8d\xc3\xa9/", "invalid international domain name"},
    };
    for (auto const& [reference, error] : refused_rows) {
        SCOPED_TRACE(reference);
        auto refused = resolve_url(reference, base);
        ASSERT_TRUE(refused.is_error()) << refused->text;
        EXPECT_EQ(refused.get_error().text(), error);
    }
    auto from_root = parse_absolute_url("https://updates.example/").release_value();
    auto refused = resolve_url("//127.0.0.1%00\xc3\xa9/x", from_root);
    ASSERT_TRUE(refused.is_error()) << refused->text;
    EXPECT_EQ(refused.get_error().text(), "invalid domain character");
    auto opaque = parse_absolute_url("mailto:someone@example.com").release_value();
    EXPECT_EQ(resolve_url("#f", opaque)->text, "mailto:someone@example.com#f");
    refused = resolve_url("x", opaque);
    ASSERT_TRUE(refused.is_error());
    EXPECT_EQ(refused.get_error().text(), "relative URL with a cannot-be-a-base base");
}

} // namespace
