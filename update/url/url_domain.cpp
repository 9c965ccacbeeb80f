#include "update/url/url_domain.hpp"

#include "update/text/utf8.hpp"
#include "update/url/url_code_points.hpp"
#include "update/url/url_errors.hpp"

#include <shell/fatal.hpp>

#include <unicode/uidna.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

namespace solvane::update {

namespace {

using url_code_points::ascii_lowercase;

// The WHATWG URL Standard's options for UTS #46: CheckBidi and CheckJoiners on,
// Transitional_Processing off (so "ß" stays "ß"), UseSTD3ASCIIRules off.
constexpr std::uint32_t idna_options =
    UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII;

// ICU reports these whatever its options; with CheckHyphens and VerifyDnsLength off, as URLs
// read domains, they are no failure: a hyphen at either end of a label or in its third and
// fourth places, an empty label, a label or a name longer than DNS allows.
constexpr std::uint32_t errors_that_urls_allow =
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4 |
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

struct idna_closer {
    void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// ICU's processor is immutable once opened and may serve every thread at once.
UIDNA const& url_idna() {
    static std::unique_ptr<UIDNA, idna_closer> const idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UIDNA, idna_closer> opened(uidna_openUTS46(idna_options, &status));
        if (U_FAILURE(status) || !opened)
            shell::broken_invariant(std::string("ICU cannot read international domain names: ") +
                                    u_errorName(status));
        return opened;
    }();
    return *idna;
}

bool is_ascii(std::u32string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char32_t code_point) { return code_point < 0x80; });
}

std::string lowercase_ascii(std::u32string_view text) {
    std::string result;
    result.reserve(text.size());
    for (auto code_point : text)
        result.push_back(static_cast<char>(ascii_lowercase(code_point)));
    return result;
}

// UTS #46 ToASCII over the whole domain, which is handed over with its length: a NUL or any other
// code point in it is read, never taken for the end of the text.
shell::result<std::string> unicode_to_ascii(std::u32string_view domain) {
    std::string input;
    for (auto code_point : domain)
        append_utf8(input, code_point);
    constexpr auto longest = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    if (input.size() > longest)
        return shell::error(url_errors::invalid_international_domain);
    auto const& idna = url_idna();
    std::string output(std::min(longest, input.size() + 64), '\0');
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    auto convert = [&] {
        info = UIDNA_INFO_INITIALIZER;
        status = U_ZERO_ERROR;
        return uidna_nameToASCII_UTF8(&idna, input.data(), static_cast<std::int32_t>(input.size()),
                                      output.data(), static_cast<std::int32_t>(output.size()),
                                      &info, &status);
    };
    auto length = convert();
    if (status == U_BUFFER_OVERFLOW_ERROR && length > 0) {
        output.assign(static_cast<std::size_t>(length), '\0');
        length = convert();
    }
    if (U_FAILURE(status) || length < 0 || (info.errors & ~errors_that_urls_allow) != 0)
        return shell::error(url_errors::invalid_international_domain);
    output.resize(static_cast<std::size_t>(length));
    return output;
}

} // namespace

shell::result<std::string> domain_to_ascii(std::u32string_view domain) {
    // An ASCII domain is only put in lower case, whatever UTS #46 makes of it, as browsers read
    // it: "xn--a.example" stays, although it is no Punycode.
    auto result = is_ascii(domain) ? lowercase_ascii(domain) : TRY(unicode_to_ascii(domain));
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
