/*
 * Decides which code points a URL part keeps as escapes and writes them as percent-encoded UTF-8.
 * The set test runs first, so only code points that need escaping are encoded to bytes.
 */
#include "update/url/percent_encoding.hpp"

#include "update/text/utf8.hpp"

namespace solvane::update {

namespace {

bool is_one_of(char32_t code_point, std::string_view members) {
    // Non-ASCII code points never match a list of ASCII members.
    return code_point < 0x80 &&
           members.find(static_cast<char>(code_point)) != std::string_view::npos;
}

} // namespace

bool is_in_percent_encode_set(char32_t code_point, percent_encode_set set) {
    // C0 controls, U+007F and everything above it are escaped in every set.
    if (code_point <= 0x1f || code_point > 0x7e)
        return true;
    switch (set) {
    case percent_encode_set::c0_control:
        return false;
    case percent_encode_set::fragment:
        return is_one_of(code_point, " \"<>`");
    case percent_encode_set::query:
        return is_one_of(code_point, " \"#<>");
    case percent_encode_set::special_query:
        return is_one_of(code_point, " \"#<>'");
    case percent_encode_set::path:
        return is_one_of(code_point, " \"#<>?^`{}");
    case percent_encode_set::userinfo:
        return is_one_of(code_point, " \"#<>?^`{}/:;=@[\\]|");
    }
    // Reached only for a value outside the enumerators, which is treated as escaped.
    return true;
}

void append_percent_encoded(std::string& output, char32_t code_point, percent_encode_set set) {
    if (!is_in_percent_encode_set(code_point, set)) {
        // Code points outside the set lie in 0x20–0x7E here, so a single char holds them.
        output.push_back(static_cast<char>(code_point));
        return;
    }
    std::string bytes;
    append_utf8(bytes, code_point);
    static constexpr char digits[] = "0123456789ABCDEF";
    for (char byte : bytes) {
        auto value = static_cast<unsigned char>(byte);
        output.push_back('%');
        // For example, U+00E9 gives bytes C3 and A9, which become "%C3%A9".
        output.push_back(digits[value >> 4]);
        output.push_back(digits[value & 0xf]);
    }
}

} // namespace solvane::update
