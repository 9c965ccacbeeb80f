/*
 * Decodes strict base64 text into bytes. It first reads symbols up to the first '=' and checks
 * that only padding follows. It then checks that the symbol and padding counts fit together. After
 * that it shifts six bits per symbol through an accumulator and emits a byte whenever eight bits
 * are ready. Each byte is looked up in a 256-entry table built at compile time, which gives its
 * six-bit value or a marker for bytes outside the alphabet.
 */
#include "update/text/base64.hpp"

#include <fmt/format.h>

#include <array>

namespace solvane::update {

namespace {

// Six-bit values run from 0 to 63, so 0xff can never be one and serves as the marker.
constexpr std::uint8_t not_a_symbol = 0xff;

constexpr std::array<std::uint8_t, 256> make_symbol_values() {
    std::array<std::uint8_t, 256> values{};
    values.fill(not_a_symbol);
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t index = 0; index < alphabet.size(); ++index)
        values[static_cast<unsigned char>(alphabet[index])] = static_cast<std::uint8_t>(index);
    return values;
}

constexpr auto symbol_values = make_symbol_values();

shell::error invalid_symbol(unsigned char byte, std::size_t offset) {
    return shell::error(fmt::format("Invalid symbol {}, offset {}.", byte, offset));
}

} // namespace

shell::result<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
    // Symbols end where the padding starts; nothing but padding may follow.
    std::size_t symbol_count = 0;
    while (symbol_count < text.size() && text[symbol_count] != '=') {
        auto byte = static_cast<unsigned char>(text[symbol_count]);
        if (symbol_values[byte] == not_a_symbol)
            return invalid_symbol(byte, symbol_count);
        ++symbol_count;
    }
    for (std::size_t offset = symbol_count; offset < text.size(); ++offset) {
        auto byte = static_cast<unsigned char>(text[offset]);
        if (byte == '=')
            continue;
        // A symbol after padding: the padding itself sits where a symbol belongs.
        if (symbol_values[byte] != not_a_symbol)
            return invalid_symbol('=', symbol_count);
        return invalid_symbol(byte, offset);
    }

    // One symbol carries only six bits, never a whole byte.
    if (symbol_count % 4 == 1)
        return shell::error(fmt::format("Invalid input length: {}", symbol_count));
    std::size_t padding_count = text.size() - symbol_count;
    // A group of four symbols is never padded, so 8 symbols need no '='; 6 symbols leave a group
    // of two and need (4 - 2) % 4 = 2 of them.
    if (padding_count != (4 - symbol_count % 4) % 4)
        return shell::error("Invalid padding");

    std::vector<std::uint8_t> bytes;
    // Full groups give three bytes each, and a trailing group of two or three symbols gives at
    // most two more.
    bytes.reserve(symbol_count / 4 * 3 + 2);
    std::uint32_t accumulator = 0;
    int bit_count = 0;
    for (std::size_t offset = 0; offset < symbol_count; ++offset) {
        accumulator = (accumulator << 6) | symbol_values[static_cast<unsigned char>(text[offset])];
        bit_count += 6;
        if (bit_count >= 8) {
            bit_count -= 8;
            bytes.push_back(static_cast<std::uint8_t>(accumulator >> bit_count));
            accumulator &= (1u << bit_count) - 1;
        }
    }
    // For "QQ==", 'Q' is 16, so the bits 010000 010000 yield the byte 0x41 with four zero bits
    // left over. "QR==" leaves 0001, so it is refused here.
    if (accumulator != 0) {
        std::size_t last = symbol_count - 1;
        return shell::error(fmt::format("Invalid last symbol {}, offset {}.",
                                        static_cast<unsigned char>(text[last]), last));
    }
    return bytes;
}

} // namespace solvane::update
