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
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(shell::debug_quoted(row.text), row.expected);
    }
}

} // namespace
