#pragma once

#include <optional>

namespace shell {

// The value of one hexadecimal digit, either case; none for any other character.
[[nodiscard]] constexpr std::optional<int> hex_value(char digit) {
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return std::nullopt;
}

} // namespace shell
