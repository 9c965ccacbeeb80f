/*
 * Checks shell::serve_asset_request, which maps a request path to a stored asset and answers with
 * a status, a content type and a body. Requests run against the real build table and against
 * test_support::plain_asset_table tables made from in-memory maps, so each rule can be pinned on
 * its own. The rules are path decoding, the lookup chain ending at /index.html, naming the type by
 * content signature before extension, repairing markup to valid UTF-8, and a 500 answer when even
 * the fallback is missing.
 */
#include "page_assets.hpp"

#include <shell/asset_protocol.hpp>
#include <test_support.hpp>

#include "plain_asset_table.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Copies each character of the text into a byte, the form every response body is compared in.
std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

// A path under app/, or under fonts/ for the font files the build takes from their package.
std::vector<std::uint8_t> source_bytes(std::string_view relative) {
    // Font rows name paths under fonts/, whose files sit in the font package directory rather than
    // the source tree, so the prefix is stripped and the rest joined to that directory.
    constexpr std::string_view fonts = "fonts/";
    auto const file = relative.starts_with(fonts)
                          ? test_support::page_font_dir() / relative.substr(fonts.size())
                          : test_support::source_dir() / relative;
    return bytes_of(test_support::read_file(file));
}

// One request against the build table, with the type and the source file whose bytes must come
// back.
struct served_row {
    std::string_view request;
    std::string_view content_type;
    std::string_view source;
};

// Every row expects status 200, because a request that names nothing still falls back to the
// markup; a failed lookup therefore shows as a wrong body or type, not as an error status.
TEST(asset_protocol, serves_the_page_files) {
    auto table = solvane::build_asset_table();
    constexpr std::string_view markup = "app/index.html";
    // Slashes are loose: "/styles.css/", "//styles.css" and "/assets//trayIconTemplate.png" all
    // find their files. "/assets/../styles.css" falls back to the markup, so ".." is never
    // resolved against a parent.
    std::vector<served_row> rows{
        {"/", "text/html", markup},
        {"", "text/html", markup},
        {"/index.html", "text/html", markup},
        {"/index", "text/html", markup},
        {"/index.html/", "text/html", markup},
        {"/renderer.js", "text/javascript", "app/renderer.js"},
        {"/styles.css", "text/css", "app/styles.css"},
        {"/styles.css/", "text/css", "app/styles.css"},
        {"//styles.css", "text/css", "app/styles.css"},
        {"/assets/trayIconTemplate.png", "image/png", "app/assets/trayIconTemplate.png"},
        {"/assets/trayIconTemplate@2x.png", "image/png", "app/assets/trayIconTemplate@2x.png"},
        {"/assets/trayIconTemplate@3x.png", "image/png", "app/assets/trayIconTemplate@3x.png"},
        {"/assets//trayIconTemplate.png", "image/png", "app/assets/trayIconTemplate.png"},
        // The header's font, beside the page's own files.
        {"/fonts/crimson-pro-latin-wght-normal.woff2", "font/woff2",
         "fonts/crimson-pro-latin-wght-normal.woff2"},
        {"/fonts/crimson-pro-latin-wght-italic.woff2", "font/woff2",
         "fonts/crimson-pro-latin-wght-italic.woff2"},
        {"/fonts/crimson-pro-latin-wght-italic.woff2/", "font/woff2",
         "fonts/crimson-pro-latin-wght-italic.woff2"},
        // A path that names nothing gets the markup, and its signature beats the extension.
        {"/nothing.js", "text/html", markup},
        {"/nothing.css", "text/html", markup},
        {"/Styles.css", "text/html", markup},
        {"/assets/", "text/html", markup},
        {"/assets/../styles.css", "text/html", markup},
        {"/../../etc/passwd", "text/html", markup},
        // Only an SVG path skips the signature, so even the markup is named by the extension.
        {"/nothing.svg", "image/svg+xml", markup},
        // Escapes are decoded after the trailing "/" is dropped and before the path is split.
        {"/styles%2Ecss", "text/css", "app/styles.css"},
        {"/%73tyles.css", "text/css", "app/styles.css"},
        {"/assets%2FtrayIconTemplate@2x.png", "image/png", "app/assets/trayIconTemplate@2x.png"},
        {"/assets/trayIconTemplate%402x.png", "image/png", "app/assets/trayIconTemplate@2x.png"},
        // An escaped trailing "/" survives into the path that names the type, not into the key.
        {"/styles.css%2F", "text/html", "app/styles.css"},
        {"%2Fstyles.css", "text/css", "app/styles.css"},
        {"/%2F", "text/html", markup},
        // Malformed escapes stay as they are and simply name nothing.
        {"/%", "text/html", markup},
        {"/%4", "text/html", markup},
        {"/%zz", "text/html", markup},
        {"/%%32%65", "text/html", markup},
        {"/styles.css%", "text/html", markup},
        {"/styles%2", "text/html", markup},
        {"/%00", "text/html", markup},
        {"/%E2%82", "text/html", markup},
        {"/%FF%FE.js", "text/html", markup},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(std::string(row.request));
        auto response = shell::serve_asset_request(table, row.request);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.content_type, row.content_type);
        // Bodies are compared with the files on disk, so the table must hand out decoded bytes,
        // not its stored streams.
        EXPECT_EQ(response.body, source_bytes(row.source));
    }
}

using plain_table = test_support::plain_asset_table;

// The PNG file signature followed by filler, enough for a signature check without a real image.
constexpr std::string_view png_signature = "\x89PNG\r\n\x1a\n....";

// Each path gets a body of its own, so the type comes from that row's path and body alone.
TEST(asset_protocol, names_the_content_type_by_signature_then_extension) {
    struct row {
        std::string_view path;
        std::string_view body;
        std::string_view content_type;
    };
    // A known signature wins over every extension but .svg, and extensions match case-sensitively.
    // ".png" alone names nothing, as "/a.css.png" shows, and anything unrecognised is text/html.
    // Markup detection allows a leading BOM, blanks and any case, but not "<!DOCTYPE htmlx>" or
    // text before the tag.
    std::vector<row> rows{
        {"/a.css", "body", "text/css"},
        {"/a.less", "body", "text/css"},
        {"/a.sass", "body", "text/css"},
        {"/a.styl", "body", "text/css"},
        {"/a.csv", "1,2", "text/csv"},
        {"/a.html", "body", "text/html"},
        {"/a.ico", "body", "image/vnd.microsoft.icon"},
        {"/a.js", "body", "text/javascript"},
        {"/a.mjs", "body", "text/javascript"},
        {"/a.json", "{}", "application/json"},
        {"/a.jsonld", "{}", "application/ld+json"},
        {"/a.mp4", "body", "video/mp4"},
        {"/a.bin", "body", "application/octet-stream"},
        {"/a.rtf", "body", "application/rtf"},
        {"/a.svg", png_signature, "image/svg+xml"},
        {"/a.txt", "body", "text/plain"},
        {"/a.CSS", "body", "text/html"},
        {"/a.xyz", "body", "text/html"},
        {"/noextension", "body", "text/html"},
        {"/a.b/c", "body", "text/html"},
        {"/a.png", png_signature, "image/png"},
        {"/a.css.png", "body", "text/html"},
        {"/picture.txt", png_signature, "image/png"},
        {"/photo.bin", "\xFF\xD8\xFF\xE0", "image/jpeg"},
        {"/anim.txt", "GIF89a....", "image/gif"},
        {"/font.bin", "wOF2....", "font/woff2"},
        {"/markup.js", "<!DOCTYPE html>\n<p>", "text/html"},
        {"/markup.css", "\xEF\xBB\xBF \r\n<!doctype HTML>", "text/html"},
        {"/markup.json", "<html lang=\"en\">", "text/html"},
        {"/not-markup.js", "<!DOCTYPE htmlx>", "text/javascript"},
        {"/not-markup.txt", "x<html>", "text/plain"},
    };
    // std::less<> allows the map to be searched with a string_view without first building a
    // std::string.
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> files;
    for (auto const& item : rows)
        files.emplace(item.path, bytes_of(item.body));
    plain_table table(files);
    for (auto const& item : rows) {
        SCOPED_TRACE(std::string(item.path));
        auto response = shell::serve_asset_request(table, item.path);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.content_type, item.content_type);
        EXPECT_EQ(response.body, bytes_of(item.body));
    }
}

TEST(asset_protocol, follows_the_lookup_chain) {
    // Both "/guide" and "/guide/index.html" exist, so the rows show that an exact hit wins before
    // any suffix is tried.
    plain_table table({{"/about.html", bytes_of("about")},
                       {"/guide/index.html", bytes_of("guide")},
                       {"/guide", bytes_of("exact")},
                       {"/index.html", bytes_of("start")}});
    struct row {
        std::string_view request;
        std::string_view body;
    };
    // The chain tries the exact path, then the path with ".html" or "/index.html" added, and last
    // "/index.html". "/about/" loses its slash and finds about.html, and "/missing" ends on the
    // start page.
    for (auto const& item : std::vector<row>{{"/about", "about"},
                                             {"/about/", "about"},
                                             {"/guide", "exact"},
                                             {"/guide/index", "guide"},
                                             {"/missing", "start"}}) {
        SCOPED_TRACE(std::string(item.request));
        EXPECT_EQ(shell::serve_asset_request(table, item.request).body, bytes_of(item.body));
    }
    // Without an exact "/guide" entry, the same request reaches the index file inside that folder.
    plain_table guide_only({{"/guide/index.html", bytes_of("guide")}});
    EXPECT_EQ(shell::serve_asset_request(guide_only, "/guide").body, bytes_of("guide"));
}

// Markup bodies are repaired to valid UTF-8, each bad sequence becoming U+FFFD, while other types
// keep their bytes.
TEST(asset_protocol, hands_markup_over_as_text) {
    // U+FFFD, the replacement character, in its UTF-8 form.
    constexpr std::string_view replacement = "\xEF\xBF\xBD";
    struct row {
        std::string_view stored;
        std::string expected;
    };
    // A truncated sequence such as "\xE2\x82" before "z" becomes one replacement. Bytes that can
    // never form a valid sequence each become their own: the overlong "\xC0\xAF", the surrogate
    // "\xED\xA0\x80" and the code point past U+10FFFF.
    std::vector<row> rows{
        {"plain <p>", "plain <p>"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"a\xC3", "a" + std::string(replacement)},
        {"a\xE2\x82z", "a" + std::string(replacement) + "z"},
        {"\x80z", std::string(replacement) + "z"},
        {"\xC0\xAF", std::string(replacement) + std::string(replacement)},
        {"\xED\xA0\x80",
         std::string(replacement) + std::string(replacement) + std::string(replacement)},
        {"\xF4\x90\x80\x80", std::string(replacement) + std::string(replacement) +
                                 std::string(replacement) + std::string(replacement)},
        {"\xF0\x9F\x98", std::string(replacement)},
    };
    for (auto const& item : rows) {
        SCOPED_TRACE(testing::PrintToString(item.stored));
        plain_table table(
            {{"/page.html", bytes_of(item.stored)}, {"/page.bin", bytes_of(item.stored)}});
        // The .html file and "/page", which the chain resolves to it, come back repaired. The same
        // bytes stored as .bin come back unchanged.
        EXPECT_EQ(shell::serve_asset_request(table, "/page.html").body, bytes_of(item.expected));
        EXPECT_EQ(shell::serve_asset_request(table, "/page").body, bytes_of(item.expected));
        EXPECT_EQ(shell::serve_asset_request(table, "/page.bin").body, bytes_of(item.stored));
    }
}

// This table lacks /index.html, so a miss has no fallback and gets status 500 with a plain-text
// body naming the path.
TEST(asset_protocol, answers_500_when_nothing_hits) {
    plain_table table({{"/styles.css", bytes_of("body")}});
    struct row {
        std::string_view request;
        std::string_view body;
    };
    // The message shows the path after one leading and one trailing "/" are dropped and escapes
    // are decoded, with an empty path named index.html. "//a//b" shows as "/a//b", and the
    // malformed "%zz" stays as it is.
    for (auto const& item :
         std::vector<row>{{"/", "asset not found: index.html"},
                          {"", "asset not found: index.html"},
                          {"/missing%20file.js/", "asset not found: missing file.js"},
                          {"//a//b", "asset not found: /a//b"},
                          {"/%zz", "asset not found: %zz"}}) {
        SCOPED_TRACE(std::string(item.request));
        auto response = shell::serve_asset_request(table, item.request);
        EXPECT_EQ(response.status, 500);
        EXPECT_EQ(response.content_type, "text/plain");
        EXPECT_EQ(std::string(response.body.begin(), response.body.end()), item.body);
    }
}

} // namespace
