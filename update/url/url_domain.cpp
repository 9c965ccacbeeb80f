#include "update/url/url_domain.hpp"

#include "update/text/utf8.hpp"
#include "update/url/url_code_points.hpp"
#include "update/url/url_errors.hpp"

#include <idn2.h>

#include <algorithm>
#include <memory>

namespace solvane::update {

namespace {

using url_code_points::ascii_lowercase;

struct idn2_text_deleter {
    void operator()(char* text) const { idn2_free(text); }
};

bool is_ascii(std::u32string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char32_t code_point) { return code_point < 0x80; });
}

// The four full stops that UTS #46 maps to ".".
bool is_label_separator(char32_t code_point) {
    return code_point == '.' || code_point == U'\u3002' || code_point == U'\uff0e' ||
           code_point == U'\uff61';
}

std::string lowercase_ascii(std::u32string_view text) {
    std::string result;
    result.reserve(text.size());
    for (auto code_point : text)
        result.push_back(static_cast<char>(ascii_lowercase(code_point)));
    return result;
}

shell::result<std::string> label_through_idna(std::u32string_view label) {
    std::string input;
    for (auto code_point : label)
        append_utf8(input, code_point);
    char* output = nullptr;
    auto code =
        idn2_lookup_u8(reinterpret_cast<uint8_t const*>(input.c_str()),
                       reinterpret_cast<uint8_t**>(&output), IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
    std::unique_ptr<char, idn2_text_deleter> owned(output);
    if (code != IDN2_OK || !owned)
        return shell::error(url_errors::invalid_international_domain);
    return std::string(owned.get());
}

// libidn2 adds the length limits of DNS and the hyphen rules of IDNA2008 to a domain read as a
// whole, which a URL does not have; label by label, only the labels that need IDNA meet them.
shell::result<std::string> labels_to_ascii(std::u32string_view domain) {
    std::string result;
    while (true) {
        auto separator = std::find_if(domain.begin(), domain.end(), is_label_separator);
        auto label = domain.substr(0, static_cast<std::size_t>(separator - domain.begin()));
        // An ASCII label needs IDNA only when it claims to be Punycode, which must then decode.
        if (!is_ascii(label) || lowercase_ascii(label).starts_with("xn--"))
            result += TRY(label_through_idna(label));
        else
            result += lowercase_ascii(label);
        if (separator == domain.end())
            return result;
        result.push_back('.');
        domain.remove_prefix(label.size() + 1);
    }
}

} // namespace

shell::result<std::string> domain_to_ascii(std::u32string_view domain) {
    auto result = is_ascii(domain) ? lowercase_ascii(domain) : TRY(labels_to_ascii(domain));
    if (result.empty())
        return shell::error(url_errors::empty_host);
    if (std::any_of(result.begin(), result.end(), [](char byte) {
            return url_code_points::is_forbidden_domain_code_point(
                static_cast<unsigned char>(byte));
        }))
        return shell::error(url_errors::invalid_domain_character);
    return result;
}

} // namespace solvane::update
