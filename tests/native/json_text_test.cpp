#include <shell/json_text.hpp>

#include <gtest/gtest.h>

namespace {

TEST(json_text, lone_surrogate_escapes_become_the_replacement_character) {
    struct row {
        std::string_view text;
        std::string_view expected;
    };
    row const rows[] = {
        {R"("plain")", R"("plain")"},
        {R"("\ud800")", R"("\ufffd")"},
        {R"("\uDBFF!")", R"("\ufffd!")"},
        {R"("\udc00")", R"("\ufffd")"},
        {R"("a\ud800\ud800b")", R"("a\ufffd\ufffdb")"},
        // A whole pair stays as written, whatever the case of its digits.
        {R"("\ud83d\ude00")", R"("\ud83d\ude00")"},
        {R"("\uD83D\uDE00")", R"("\uD83D\uDE00")"},
        // A low half before its high half is two lone halves.
        {R"("\ude00\ud83d")", R"("\ufffd\ufffd")"},
        {R"("\ud800\u0041")", R"("\ufffd\u0041")"},
        // An escaped backslash is no escape: "\\ud800" is a backslash and the letters.
        {R"("\\ud800")", R"("\\ud800")"},
        {R"("\\\ud800")", R"("\\\ufffd")"},
        {R"("\n\"\u00e9")", R"("\n\"\u00e9")"},
        // Broken escapes are left for the reader to refuse.
        {R"("\ud8")", R"("\ud8")"},
        {R"("\ud800)", R"("\ufffd)"},
        {"\"\\", "\"\\"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(shell::replace_lone_surrogate_escapes(row.text), row.expected);
    }
}

TEST(json_text, a_text_with_a_raw_nul_byte_is_refused_with_its_offset) {
    using namespace std::string_view_literals;
    struct row {
        std::string_view text;
        std::optional<std::string> error;
    };
    row const rows[] = {
        {R"({"a":"\u0000"})"sv, std::nullopt},
        {""sv, std::nullopt},
        {"{\"a\":1}\0garbage"sv, "a NUL byte at offset 7"},
        {"\0"sv, "a NUL byte at offset 0"},
        {"{\"a\":\"x\0\"}"sv, "a NUL byte at offset 7"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::string(row.text)));
        auto refused = shell::refuse_nul_bytes(row.text);
        ASSERT_EQ(refused.is_error(), row.error.has_value());
        if (row.error) {
            EXPECT_EQ(refused.get_error().text(), *row.error);
        }
    }
}

TEST(json_text, repaired_texts_read_as_the_page_wrote_them) {
    auto const value = nlohmann::json::parse(
        shell::replace_lone_surrogate_escapes(R"({"name":"x\ud800y","pair":"\ud83d\ude00"})"));
    EXPECT_EQ(value["name"], "x\xef\xbf\xbdy");
    EXPECT_EQ(value["pair"], "\xf0\x9f\x98\x80");
}

} // namespace
