#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace solvane::update {

// A Content-Length value as a decimal number, an optional leading "+" allowed; none for anything
// else, a number too large for 64 bits included.
[[nodiscard]] std::optional<std::uint64_t> parse_content_length(std::string_view value);

} // namespace solvane::update
