/*
 * Answers a request for a bundled asset. The request path becomes a file path and a lookup key,
 * and the asset table is tried under several candidate keys. The first hit is returned with status
 * 200 and a content type chosen from the body's leading bytes or from the path's extension. A body
 * found under an .html candidate is first repaired to well-formed UTF-8. When no candidate exists,
 * the answer is status 500 with a plain-text message naming the path.
 */
#include <shell/asset_protocol.hpp>

#include <shell/percent_decode.hpp>
#include <shell/utf8_sequence.hpp>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

namespace shell {

namespace {

// The path the content type is chosen from and the 500 text names: one trailing "/" dropped,
// escapes decoded, one leading "/" dropped, and the start page for an empty path.
std::string request_file_path(std::string_view request_path) {
    // The trailing slash is dropped first, so "/docs/" and "/docs" reach the same key, and a
    // request for "/" becomes empty and so the start page.
    if (request_path.ends_with('/'))
        request_path.remove_suffix(1);
    auto path = percent_decode(request_path);
    if (path.empty())
        return "index.html";
    if (path.starts_with('/'))
        path.erase(0, 1);
    return path;
}

// "/" and the path's non-empty components joined by "/": "a//b" and "a/b" name the same file.
std::string table_key(std::string_view path) {
    std::string key;
    std::size_t start = 0;
    // The bound is <= so that a component running to the end of the path is still taken. For
    // example, "a//b" gives "/a", skips the empty piece between the slashes, then gives "/b", for
    // the key "/a/b".
    while (start <= path.size()) {
        auto end = std::min(path.find('/', start), path.size());
        if (end > start) {
            key.push_back('/');
            key.append(path.substr(start, end - start));
        }
        start = end + 1;
    }
    // A path with no non-empty component, such as "" or "/", maps to the root key.
    return key.empty() ? "/" : key;
}

// Signatures are ASCII, so the comparison must not depend on the process's locale.
std::uint8_t ascii_lower(std::uint8_t byte) {
    return byte >= 'A' && byte <= 'Z' ? static_cast<std::uint8_t>(byte + ('a' - 'A')) : byte;
}

bool ascii_starts_with_ignoring_case(std::span<std::uint8_t const> bytes, std::string_view prefix) {
    if (bytes.size() < prefix.size())
        return false;
    for (std::size_t index = 0; index < prefix.size(); ++index) {
        if (ascii_lower(bytes[index]) != ascii_lower(static_cast<std::uint8_t>(prefix[index])))
            return false;
    }
    return true;
}

bool starts_with(std::span<std::uint8_t const> bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                      [](char left, std::uint8_t right) {
                          return static_cast<unsigned char>(left) == right;
                      });
}

bool is_html_whitespace(std::uint8_t byte) {
    return byte == 0x09 || byte == 0x0a || byte == 0x0c || byte == 0x0d || byte == 0x20;
}

// Markup is known by its opening tag after any white space (and a byte-order mark); the tag's
// name must end there.
bool looks_like_html(std::span<std::uint8_t const> body) {
    // A UTF-8 byte-order mark is skipped before the white space.
    if (starts_with(body, "\xEF\xBB\xBF"))
        body = body.subspan(3);
    while (!body.empty() && is_html_whitespace(body.front()))
        body = body.subspan(1);
    for (std::string_view tag : {"<!DOCTYPE HTML", "<HTML", "<HEAD", "<BODY"}) {
        // A tag must be followed by a space or '>', so "<head>" counts but "<header>" and
        // "<html\n" do not. The size check keeps the index after the tag in range.
        if (ascii_starts_with_ignoring_case(body, tag) && body.size() > tag.size() &&
            (body[tag.size()] == ' ' || body[tag.size()] == '>'))
            return true;
    }
    return false;
}

struct file_signature {
    std::string_view magic;
    std::string_view content_type;
};

// These are checked in order after the markup test, and the first magic prefix the body starts
// with wins.
constexpr std::array<file_signature, 7> file_signatures{{
    {"\x89PNG\r\n\x1a\n", "image/png"},
    {"\xFF\xD8\xFF", "image/jpeg"},
    {"GIF87a", "image/gif"},
    {"GIF89a", "image/gif"},
    {"wOFF", "font/woff"},
    {"wOF2", "font/woff2"},
    {"%PDF-", "application/pdf"},
}};

std::optional<std::string_view> sniffed_content_type(std::span<std::uint8_t const> body) {
    if (looks_like_html(body))
        return "text/html";
    for (auto const& signature : file_signatures) {
        if (starts_with(body, signature.magic))
            return signature.content_type;
    }
    // WebP needs "RIFF" at offset 0 and "WEBP" at offset 8. The length check comes first so that
    // both fit.
    if (body.size() >= 12 && starts_with(body, "RIFF") && starts_with(body.subspan(8), "WEBP"))
        return "image/webp";
    return std::nullopt;
}

struct extension_type {
    std::string_view extension;
    std::string_view content_type;
};

constexpr std::array<extension_type, 16> extension_types{{
    {"css", "text/css"},
    {"less", "text/css"},
    {"sass", "text/css"},
    {"styl", "text/css"},
    {"csv", "text/csv"},
    {"html", "text/html"},
    {"ico", "image/vnd.microsoft.icon"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"jsonld", "application/ld+json"},
    {"mp4", "video/mp4"},
    {"bin", "application/octet-stream"},
    {"rtf", "application/rtf"},
    {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
}};

std::string_view content_type_for(std::span<std::uint8_t const> body, std::string_view path) {
    // For .svg paths the extension alone decides, so the body's leading bytes never override
    // image/svg+xml.
    if (!path.ends_with(".svg")) {
        auto sniffed = sniffed_content_type(body);
        if (sniffed && *sniffed != "text/plain")
            return *sniffed;
    }
    auto dot = path.rfind('.');
    // With no dot, the whole path is compared as the extension. The match is exact and
    // case-sensitive, so "notes.TXT" with an unsniffable body gets text/html.
    auto extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
    for (auto const& known : extension_types) {
        if (known.extension == extension)
            return known.content_type;
    }
    // Unknown or missing extensions are served as markup.
    return "text/html";
}

// Markup is handed over as text: each ill-formed sequence becomes one U+FFFD.
std::vector<std::uint8_t> as_utf8_text(std::vector<std::uint8_t> bytes) {
    std::span<std::uint8_t const> rest(bytes);
    // The first pass only checks. When every sequence is well-formed, the bytes are returned
    // unchanged without a copy.
    while (!rest.empty()) {
        auto [length, valid] = utf8_sequence(rest);
        if (!valid)
            break;
        rest = rest.subspan(length);
    }
    if (rest.empty())
        return bytes;
    std::vector<std::uint8_t> text;
    text.reserve(bytes.size());
    // The well-formed prefix found by the first pass is copied as it is, and rebuilding resumes at
    // the first bad sequence.
    text.insert(text.end(), bytes.cbegin(), bytes.cbegin() + (rest.data() - bytes.data()));
    while (!rest.empty()) {
        auto [length, valid] = utf8_sequence(rest);
        if (valid)
            text.insert(text.end(), rest.begin(),
                        rest.begin() + static_cast<std::ptrdiff_t>(length));
        else
            text.insert(text.end(), {0xef, 0xbf, 0xbd});
        // The loop advances by the reported length whether the sequence is valid or not, so each
        // ill-formed sequence, as utf8_sequence delimits it, yields exactly one replacement.
        rest = rest.subspan(length);
    }
    return text;
}

} // namespace

asset_response serve_asset_request(asset_table const& assets, std::string_view request_path) {
    auto path = request_file_path(request_path);
    auto key = table_key(path);
    // Candidates are tried in order; for "/docs" they are "/docs", "/docs.html",
    // "/docs/index.html", then "/index.html". A path the table lacks therefore still gets the
    // start page when one exists.
    for (auto const& candidate :
         {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
        auto body = assets.lookup_asset(candidate);
        if (!body)
            continue;
        // Only the candidate's name decides the text repair. The content type below is still
        // chosen from the request's path, so "/docs" served from "/docs.html" gets text/html
        // through sniffing or the fallback.
        if (candidate.ends_with(".html"))
            *body = as_utf8_text(std::move(*body));
        auto content_type = std::string(content_type_for(*body, path));
        return {200, std::move(content_type), std::move(*body)};
    }
    // This is reached only when even "/index.html" is absent.
    auto text = "asset not found: " + path;
    return {500, "text/plain", std::vector<std::uint8_t>(text.begin(), text.end())};
}

} // namespace shell
