/*
 * Turns each "%" followed by two hex digits into one byte, and copies every other character,
 * including a bare "%", as it is.
 */
#include <shell/percent_decode.hpp>

#include <shell/hex_digit.hpp>

namespace shell {

std::string percent_decode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        // At least three characters must remain. "%2F" gives the byte 2 × 16 + 15 = 47, while
        // "a%2" is copied literally.
        if (text[index] == '%' && text.size() - index >= 3) {
            auto high = hex_value(text[index + 1]);
            auto low = hex_value(text[index + 2]);
            if (high && low) {
                decoded.push_back(static_cast<char>(*high * 16 + *low));
                index += 2;
                continue;
            }
        }
        decoded.push_back(text[index]);
    }
    return decoded;
}

} // namespace shell
