#pragma once

#include <string>
#include <string_view>

namespace solvane::update {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
[[nodiscard]] bool is_valid_utf8(std::string_view text);

// Each maximal ill-formed subsequence becomes one U+FFFD, as the Unicode standard recommends.
[[nodiscard]] std::string replace_invalid_utf8(std::string_view text);

// The code points of the text, with U+FFFD for each ill-formed subsequence as above.
[[nodiscard]] std::u32string decode_utf8(std::string_view text);

// Appends the UTF-8 form of one scalar value.
void append_utf8(std::string& output, char32_t code_point);

} // namespace solvane::update
