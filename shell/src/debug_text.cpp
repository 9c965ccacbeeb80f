#include <shell/debug_text.hpp>

#include <shell/utf8_sequence.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <span>

namespace shell {

namespace {

struct code_point_range {
    char32_t first;
    char32_t last;
};

// Code points that show nothing, or nothing a reader can tell apart, past ASCII: the C1
// controls, format characters, separators other than the plain space, private use and
// noncharacters. In code point order.
// FIXME: Code points that no Unicode version has assigned yet are written as they are.
constexpr code_point_range unprintable[] = {
    {0x80, 0xa0},       {0xad, 0xad},        {0x600, 0x605},     {0x61c, 0x61c},
    {0x6dd, 0x6dd},     {0x70f, 0x70f},      {0x890, 0x891},     {0x8e2, 0x8e2},
    {0x1680, 0x1680},   {0x180e, 0x180e},    {0x2000, 0x200f},   {0x2028, 0x202f},
    {0x205f, 0x206f},   {0x3000, 0x3000},    {0xe000, 0xf8ff},   {0xfdd0, 0xfdef},
    {0xfeff, 0xfeff},   {0xfff9, 0xfffb},    {0x110bd, 0x110bd}, {0x110cd, 0x110cd},
    {0x13430, 0x1343f}, {0x1bca0, 0x1bca3},  {0x1d173, 0x1d17a}, {0xe0001, 0xe0001},
    {0xe0020, 0xe007f}, {0xf0000, 0x10ffff},
};

bool is_printable(char32_t code) {
    // The last two code points of every plane are noncharacters.
    if ((code & 0xfffe) == 0xfffe)
        return false;
    auto const after = std::upper_bound(
        std::begin(unprintable), std::end(unprintable), code,
        [](char32_t value, code_point_range const& range) { return value < range.first; });
    return after == std::begin(unprintable) || code > std::prev(after)->last;
}

std::string escaped(char32_t code) {
    return fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(code));
}

} // namespace

std::string debug_quoted(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.push_back('"');
    std::span<std::uint8_t const> rest(reinterpret_cast<std::uint8_t const*>(text.data()),
                                       text.size());
    while (!rest.empty()) {
        auto const [length, valid] = utf8_sequence(rest);
        auto const sequence = rest.first(length);
        rest = rest.subspan(length);
        if (!valid) {
            // Each byte outside a well-formed sequence is written by its value, so the text stays
            // UTF-8 and no 8-bit control or disguised character reaches a terminal.
            for (auto const byte : sequence)
                quoted += fmt::format("\\x{:02x}", byte);
            continue;
        }
        if (length > 1) {
            if (is_printable(utf8_code_point(sequence)))
                quoted.append(reinterpret_cast<char const*>(sequence.data()), sequence.size());
            else
                quoted += escaped(utf8_code_point(sequence));
            continue;
        }
        auto const character = static_cast<char>(sequence[0]);
        switch (character) {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '\t':
            quoted += "\\t";
            break;
        case '\0':
            quoted += "\\0";
            break;
        default:
            if (sequence[0] < 0x20 || sequence[0] == 0x7f)
                quoted += escaped(sequence[0]);
            else
                quoted.push_back(character);
        }
    }
    quoted.push_back('"');
    return quoted;
}

} // namespace shell
