/*
 * Checks and decodes UTF-8. utf8_sequence reads one sequence's length from its lead byte and
 * reports whether the sequence is well formed. utf8_code_point then turns a sequence that was
 * accepted into its code point.
 */
#include <shell/utf8_sequence.hpp>

namespace shell {

std::pair<std::size_t, bool> utf8_sequence(std::span<std::uint8_t const> bytes) {
    auto lead = bytes[0];
    if (lead < 0x80)
        return {1, true};
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xbf;
    // 0xc0 and 0xc1 are left out because they could only begin an overlong two-byte form.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        // The first continuation byte gets a narrower range here. After 0xe0 it must be 0xa0 or
        // higher, which shuts out overlong forms. After 0xed it must be 0x9f or lower, which shuts
        // out surrogates. The loop widens the range back to 0x80..0xbf once that byte has passed.
        if (lead == 0xe0)
            low = 0xa0;
        if (lead == 0xed)
            high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0)
            low = 0x90;
        if (lead == 0xf4)
            high = 0x8f;
    } else {
        return {1, false};
    }
    for (std::size_t index = 1; index < length; ++index) {
        // A short or broken sequence reports how many bytes it consumed, so the caller can skip
        // them. For example, E2 41 gives {1, false}.
        if (index >= bytes.size())
            return {index, false};
        auto byte = bytes[index];
        if (byte < low || byte > high)
            return {index, false};
        low = 0x80;
        high = 0xbf;
    }
    return {length, true};
}

char32_t utf8_code_point(std::span<std::uint8_t const> sequence) {
    static constexpr std::uint8_t lead_bits[] = {0, 0x7f, 0x1f, 0x0f, 0x07};
    // lead_bits is indexed by the sequence length, so the size must be 1 to 4. For example, E2 82
    // AC gives 0x02, then 0x82, then 0x20AC.
    auto code = static_cast<char32_t>(sequence[0] & lead_bits[sequence.size()]);
    for (auto const byte : sequence.subspan(1))
        code = (code << 6) | (byte & 0x3fu);
    return code;
}

} // namespace shell
