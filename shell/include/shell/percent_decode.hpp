#pragma once

#include <string>
#include <string_view>

namespace shell {

// Every "%" followed by two hex digits becomes the byte they name; any other "%" stays as it is.
[[nodiscard]] std::string percent_decode(std::string_view text);

} // namespace shell
