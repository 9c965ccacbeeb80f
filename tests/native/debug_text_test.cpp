#include <shell/debug_text.hpp>

#include <gtest/gtest.h>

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
        // Their printable neighbours, and bytes that are not UTF-8, stay as they are.
        {"\xc2\xa1 \xe2\x80\x90 \xe2\x82\xac \xf0\x9f\x98\x80",
         "\"\xc2\xa1 \xe2\x80\x90 \xe2\x82\xac \xf0\x9f\x98\x80\""},
        {"lone \x85 byte", "\"lone \x85 byte\""},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(shell::debug_quoted(row.text), row.expected);
    }
}

} // namespace
