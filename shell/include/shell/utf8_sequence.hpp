#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace shell {

// The length of the well-formed UTF-8 sequence at the start of `bytes` (not empty), or of its
// longest valid prefix (at least one byte) when it is not well formed, which is what one
// replacement stands for; and whether it is well formed.
[[nodiscard]] std::pair<std::size_t, bool> utf8_sequence(std::span<std::uint8_t const> bytes);

// The code point of a well-formed sequence of the length utf8_sequence gave.
[[nodiscard]] char32_t utf8_code_point(std::span<std::uint8_t const> sequence);

} // namespace shell
