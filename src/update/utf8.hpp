#pragma once

#include <string>
#include <string_view>

namespace solvane::update {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
[[nodiscard]] bool is_valid_utf8(std::string_view text);

// Each maximal ill-formed subsequence becomes one U+FFFD, as the Unicode standard recommends.
[[nodiscard]] std::string replace_invalid_utf8(std::string_view text);

} // namespace solvane::update
