#include <shell/debug_text.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(debug_text, texts_are_quoted_with_their_quotes_and_controls_escaped) {
    struct row {
        std::string_view text;
        std::string_view expected;
    };
    row const rows[] = {
        {"", R"("")"},
        {"plain", R"("plain")"},
        {R"(cannot open the X display ":238": the display is unreachable)",
         R"("cannot open the X display \":238\": the display is unreachable")"},
        {R"(C:\Users\me)", R"("C:\\Users\\me")"},
        {"two\nlines\ttab\r", R"("two\nlines\ttab\r")"},
        {std::string_view("nul\0end", 7), R"("nul\0end")"},
        {"escape \x1b and delete \x7f", R"("escape \u{1b} and delete \u{7f}")"},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
        // C1 controls, and code points that print nothing: format characters, separators other
        // than the space, private use, noncharacters.
        {"next\xc2\x85line \xc2\x80 \xc2\x9f", R"("next\u{85}line \u{80} \u{9f}")"},
        {"zero\xe2\x80\x8bwidth", R"("zero\u{200b}width")"},
        {"no\xc2\xa0"
         "break soft\xc2\xadhyphen",
         R"("no\u{a0}break soft\u{ad}hyphen")"},
        {"\xef\xbb\xbf"
         "bom \xe2\x80\xa8 \xe2\x80\xae",
         R"("\u{feff}bom \u{2028} \u{202e}")"},
        {"\xee\x80\x80 \xef\xbf\xbf \xf3\xa0\x80\x81 \xf4\x8f\xbf\xbd",
         R"("\u{e000} \u{ffff} \u{e0001} \u{10fffd}")"},
        // Their printable neighbours stay as they are.
        {"\xc2\xa1 \xe2\x80\x90 \xe2\x82\xac \xf0\x9f\x98\x80",
         "\"\xc2\xa1 \xe2\x80\x90 \xe2\x82\xac \xf0\x9f\x98\x80\""},
        // Each byte that is not part of a well-formed sequence is written by its value: a lone
        // C1 byte, the 8-bit control sequence introducer, a lead byte without its tail, an
        // encoded surrogate, overlong forms of U+000B and of the quote, a cut sequence, a code
        // point past U+10FFFF and bytes that UTF-8 never uses.
        {"lone \x85 byte", R"("lone \x85 byte")"},
        {"\x9b"
         "31mX",
         R"("\x9b31mX")"},
        {"\xc2 lead", R"("\xc2 lead")"},
        {"surrogate \xed\xa0\x80", R"("surrogate \xed\xa0\x80")"},
        {"overlong \xe0\x80\x8b tab", R"("overlong \xe0\x80\x8b tab")"},
        {"overlong \xc0\xa2 quote", R"("overlong \xc0\xa2 quote")"},
        {"cut \xe2\x82", R"("cut \xe2\x82")"},
        {"\xf4\x90\x80\x80 \xfe\xff", R"("\xf4\x90\x80\x80 \xfe\xff")"},
        // A well-formed sequence right after a broken one is read as itself.
        {"\xe2\x82\xe2\x82\xac", "\"\\xe2\\x82\xe2\x82\xac\""},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(shell::debug_quoted(row.text), row.expected);
    }
}

// The well-formed byte sequences of UTF-8, as the Unicode Standard tabulates them: for each, the
// range each of its bytes may take.
struct byte_range {
    std::uint8_t first;
    std::uint8_t last;
};
std::vector<std::vector<byte_range>> const well_formed_sequences{
    {{0x00, 0x7f}},
    {{0xc2, 0xdf}, {0x80, 0xbf}},
    {{0xe0, 0xe0}, {0xa0, 0xbf}, {0x80, 0xbf}},
    {{0xe1, 0xec}, {0x80, 0xbf}, {0x80, 0xbf}},
    {{0xed, 0xed}, {0x80, 0x9f}, {0x80, 0xbf}},
    {{0xee, 0xef}, {0x80, 0xbf}, {0x80, 0xbf}},
    {{0xf0, 0xf0}, {0x90, 0xbf}, {0x80, 0xbf}, {0x80, 0xbf}},
    {{0xf1, 0xf3}, {0x80, 0xbf}, {0x80, 0xbf}, {0x80, 0xbf}},
    {{0xf4, 0xf4}, {0x80, 0x8f}, {0x80, 0xbf}, {0x80, 0xbf}},
};

// Empty when the text is well-formed UTF-8 holding no C0 or C1 control and no DEL; otherwise
// what is wrong, and where.
std::string fault_in(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        auto byte_at = [&](std::size_t index) { return static_cast<std::uint8_t>(text[index]); };
        std::size_t length = 0;
        for (auto const& sequence : well_formed_sequences) {
            bool matches = at + sequence.size() <= text.size();
            for (std::size_t index = 0; matches && index < sequence.size(); ++index) {
                auto const byte = byte_at(at + index);
                matches = byte >= sequence[index].first && byte <= sequence[index].last;
            }
            if (matches)
                length = sequence.size();
        }
        if (length == 0)
            return "a byte outside well-formed UTF-8 at " + std::to_string(at);
        auto const lead = byte_at(at);
        if (lead < 0x20 || lead == 0x7f || (lead == 0xc2 && byte_at(at + 1) < 0xa0))
            return "a raw control at " + std::to_string(at);
        at += length;
    }
    return {};
}

TEST(debug_text, any_bytes_give_well_formed_utf8_without_a_raw_control) {
    std::vector<std::string> texts;
    for (int first = 0; first < 256; ++first) {
        texts.push_back(std::string(1, static_cast<char>(first)));
        for (int second = 0; second < 256; ++second)
            texts.push_back({static_cast<char>(first), static_cast<char>(second)});
    }
    // Lead bytes whose tails are bounded, and bytes that never lead, before every second byte
    // and a third that ends, breaks or extends their sequence.
    constexpr std::array<std::uint8_t, 8> leads{0xc0, 0xc2, 0xe0, 0xed, 0xef, 0xf0, 0xf4, 0x9b};
    constexpr std::array<std::uint8_t, 11> thirds{0x00, 0x0b, 0x22, 0x5c, 0x7f, 0x80,
                                                  0x8b, 0x9f, 0xa0, 0xbf, 0xff};
    for (auto const lead : leads) {
        for (int second = 0; second < 256; ++second) {
            for (auto const third : thirds)
                texts.push_back(
                    {static_cast<char>(lead), static_cast<char>(second), static_cast<char>(third)});
        }
    }
    for (auto const& text : texts) {
        auto const quoted = shell::debug_quoted(text);
        auto const fault = fault_in(quoted);
        if (!fault.empty()) {
            constexpr std::string_view digits = "0123456789abcdef";
            std::string bytes;
            for (auto const character : text) {
                auto const byte = static_cast<std::uint8_t>(character);
                bytes += {' ', digits[byte >> 4], digits[byte & 0xf]};
            }
            ADD_FAILURE() << fault << " in the debug form of the bytes" << bytes;
            return;
        }
    }
}

} // namespace
