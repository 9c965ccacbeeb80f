#pragma once

#include <string_view>
#include <vector>

namespace solvane::update {

// Lines end at a line feed, a carriage return right before it is dropped, and the last line may
// lack its line feed. A text that ends in a line feed has no empty line after it.
[[nodiscard]] std::vector<std::string_view> split_text_lines(std::string_view text);

} // namespace solvane::update
