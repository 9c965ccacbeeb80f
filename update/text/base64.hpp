#pragma once

#include <shell/result.hpp>

#include <cstdint>
#include <string_view>
#include <vector>

namespace solvane::update {

// Standard alphabet ("+" and "/"), "=" padding required, no white space. The last symbol must not
// carry bits beyond the decoded bytes, so every byte string has exactly one accepted encoding.
[[nodiscard]] shell::result<std::vector<std::uint8_t>> decode_base64(std::string_view text);

} // namespace solvane::update
