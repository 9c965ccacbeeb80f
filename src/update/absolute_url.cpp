#include "absolute_url.hpp"

#include <curl/curl.h>

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <string>

namespace solvane::update {

namespace {

struct url_handle_deleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

struct curl_text_deleter {
    void operator()(char* text) const { curl_free(text); }
};

bool is_ascii_letter(char character) {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
}

bool is_scheme_character(char character) {
    return is_ascii_letter(character) || (character >= '0' && character <= '9') ||
           character == '+' || character == '-' || character == '.';
}

bool has_scheme(std::string_view text) {
    auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !is_ascii_letter(text.front()))
        return false;
    for (std::size_t index = 1; index < colon; ++index) {
        if (!is_scheme_character(text[index]))
            return false;
    }
    return true;
}

// Leading and trailing C0 controls and blanks are dropped and tabs and line breaks inside are
// removed, as browsers do with a URL that was pasted or written into a file.
std::string strip_url_whitespace(std::string_view text) {
    auto is_edge = [](char character) { return static_cast<unsigned char>(character) <= 0x20; };
    while (!text.empty() && is_edge(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_edge(text.back()))
        text.remove_suffix(1);
    std::string result;
    result.reserve(text.size());
    for (char character : text) {
        if (character != '\t' && character != '\n' && character != '\r')
            result.push_back(character);
    }
    return result;
}

// libcurl reads the URL as a C string, so a NUL would end it early and the rest would silently
// go. Control bytes are percent-encoded instead, as a URL parser does in a path, query or
// fragment; a host that held one is refused once it is read (is_valid_host).
std::string percent_encode_controls(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (char character : text) {
        auto byte = static_cast<unsigned char>(character);
        if (byte < 0x20 || byte == 0x7f)
            result += fmt::format("%{:02X}", byte);
        else
            result.push_back(character);
    }
    return result;
}

// libcurl decodes a host's percent escapes and lets some bytes through that no host may hold,
// a DEL or a "|" among them. A bracketed IPv6 address libcurl has checked itself.
bool is_valid_host(std::string_view host) {
    if (host.starts_with('['))
        return true;
    return std::none_of(host.begin(), host.end(), [](char character) {
        auto byte = static_cast<unsigned char>(character);
        return byte <= 0x20 || byte == 0x7f ||
               std::string_view("#%/:<>?@[\\]^|").find(character) != std::string_view::npos;
    });
}

shell::error url_error(CURLUcode code) {
    switch (code) {
    case CURLUE_BAD_PORT_NUMBER:
        return shell::error("invalid port number");
    case CURLUE_NO_HOST:
        return shell::error("empty host");
    case CURLUE_BAD_HOSTNAME:
    case CURLUE_BAD_IPV6:
        return shell::error("invalid domain character");
    case CURLUE_BAD_SCHEME:
        return shell::error("relative URL without a base");
    case CURLUE_OUT_OF_MEMORY:
        return shell::error("out of memory");
    default:
        return shell::error("invalid URL");
    }
}

std::unique_ptr<char, curl_text_deleter> get_part(CURLU* handle, CURLUPart part,
                                                  unsigned int flags) {
    char* text = nullptr;
    if (curl_url_get(handle, part, &text, flags) != CURLUE_OK)
        return nullptr;
    return std::unique_ptr<char, curl_text_deleter>(text);
}

} // namespace

shell::result<absolute_url> parse_absolute_url(std::string_view text) {
    auto input = percent_encode_controls(strip_url_whitespace(text));
    if (!has_scheme(input))
        return shell::error("relative URL without a base");
    std::unique_ptr<CURLU, url_handle_deleter> handle(curl_url());
    if (!handle)
        return shell::error("out of memory");
    if (auto code = curl_url_set(handle.get(), CURLUPART_URL, input.c_str(),
                                 CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE);
        code != CURLUE_OK)
        return url_error(code);
    if (auto host = get_part(handle.get(), CURLUPART_HOST, 0)) {
        if (!is_valid_host(host.get()))
            return shell::error("invalid domain character");
        std::string lower(host.get());
        for (auto& character : lower) {
            if (character >= 'A' && character <= 'Z')
                character = static_cast<char>(character - 'A' + 'a');
        }
        if (auto code = curl_url_set(handle.get(), CURLUPART_HOST, lower.c_str(), 0);
            code != CURLUE_OK)
            return url_error(code);
    }
    auto normalised = get_part(handle.get(), CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
    auto scheme = get_part(handle.get(), CURLUPART_SCHEME, 0);
    if (!normalised || !scheme)
        return shell::error("invalid URL");
    return absolute_url{normalised.get(), scheme.get()};
}

// FIXME: libcurl's reading of a relative reference, until the URL parser has its own.
shell::result<absolute_url> resolve_url(std::string_view reference, absolute_url const& base) {
    auto input = percent_encode_controls(strip_url_whitespace(reference));
    if (has_scheme(input))
        return parse_absolute_url(input);
    std::unique_ptr<CURLU, url_handle_deleter> handle(curl_url());
    if (!handle)
        return shell::error("out of memory");
    if (auto code = curl_url_set(handle.get(), CURLUPART_URL, base.text.c_str(),
                                 CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE);
        code != CURLUE_OK)
        return url_error(code);
    if (auto code = curl_url_set(handle.get(), CURLUPART_URL, input.c_str(),
                                 CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE);
        code != CURLUE_OK)
        return url_error(code);
    auto joined = get_part(handle.get(), CURLUPART_URL, 0);
    if (!joined)
        return shell::error("invalid URL");
    return parse_absolute_url(joined.get());
}

} // namespace solvane::update
