#pragma once

#include <string_view>

// Classes of code points that the URL reading steps switch on.
namespace solvane::update::url_code_points {

[[nodiscard]] constexpr bool is_ascii_alpha(char32_t code_point) {
    return (code_point >= 'a' && code_point <= 'z') || (code_point >= 'A' && code_point <= 'Z');
}

[[nodiscard]] constexpr bool is_ascii_digit(char32_t code_point) {
    return code_point >= '0' && code_point <= '9';
}

[[nodiscard]] constexpr bool is_ascii_hex_digit(char32_t code_point) {
    return is_ascii_digit(code_point) || (code_point >= 'a' && code_point <= 'f') ||
           (code_point >= 'A' && code_point <= 'F');
}

[[nodiscard]] constexpr char32_t ascii_lowercase(char32_t code_point) {
    return code_point >= 'A' && code_point <= 'Z' ? code_point - 'A' + 'a' : code_point;
}

[[nodiscard]] constexpr bool is_c0_control(char32_t code_point) {
    return code_point <= 0x1f;
}

[[nodiscard]] constexpr bool is_c0_control_or_space(char32_t code_point) {
    return code_point <= 0x20;
}

[[nodiscard]] constexpr bool is_tab_or_newline(char32_t code_point) {
    return code_point == '\t' || code_point == '\n' || code_point == '\r';
}

// Code points that no host may hold, opaque hosts of other schemes included.
[[nodiscard]] constexpr bool is_forbidden_host_code_point(char32_t code_point) {
    return code_point == 0 || code_point == '\t' || code_point == '\n' || code_point == '\r' ||
           (code_point < 0x80 &&
            std::string_view(" #/:<>?@[\\]^|").find(static_cast<char>(code_point)) !=
                std::string_view::npos);
}

// Code points that no domain may hold once its escapes are decoded and it is in ASCII.
[[nodiscard]] constexpr bool is_forbidden_domain_code_point(char32_t code_point) {
    return is_forbidden_host_code_point(code_point) || is_c0_control(code_point) ||
           code_point == '%' || code_point == 0x7f;
}

} // namespace solvane::update::url_code_points
