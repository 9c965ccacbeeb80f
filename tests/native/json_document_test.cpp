#include <update/text/json_document.hpp>

#include <gtest/gtest.h>

namespace {

using solvane::update::parse_json_document;
using solvane::update::repeated_key;
using solvane::update::repeated_keys;
using paths = std::vector<std::string>;

constexpr std::size_t any_depth = 1000;

TEST(json_document, names_each_repeated_key_with_the_path_to_its_object) {
    struct row {
        char const* text;
        std::vector<repeated_key> repeated;
        std::size_t depth = any_depth;
    };
    row const rows[] = {
        {R"({"a":1,"b":2})", {}},
        {R"({"a":1,"a":2})", {{{}, "a"}}},
        // A key given three times is one repeat.
        {R"({"a":1,"a":2,"a":3})", {{{}, "a"}}},
        {R"({"p":{"w":{"u":1,"u":2}},"p2":{"u":1}})", {{{"p", "w"}, "u"}}},
        {R"({"p":{"w":{"u":1,"u":2,"v":1,"v":2}},"q":{"u":1,"u":2}})",
         {{{"p", "w"}, "u"}, {{"p", "w"}, "v"}, {{"q"}, "u"}}},
        // Each object has keys of its own.
        {R"({"a":{"x":1},"b":{"x":1},"x":1})", {}},
        {R"({"a":{"x":1},"a":{"x":1}})", {{{}, "a"}}},
        // Objects inside arrays are passed over.
        {R"({"list":[{"a":1,"a":2}],"b":1,"b":2})", {{{}, "b"}}},
        {R"([{"a":1,"a":2}])", {}},
        {R"("text")", {}},
        // Below the levels asked for, nothing is noted.
        {R"({"a":1,"a":2,"p":{"w":{"u":1,"u":2},"v":1,"v":2}})", {{{}, "a"}, {{"p"}, "v"}}, 2},
        {R"({"p":{"w":{"x":{"u":1,"u":2}}}})", {}, 3},
        {R"({"a":1,"a":2})", {}, 0},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.text);
        auto document = parse_json_document(row.text, row.depth);
        ASSERT_TRUE(document.has_value());
        EXPECT_EQ(document->repeats.list(), row.repeated);
    }
}

TEST(json_document, keeps_the_last_value_of_a_repeated_key) {
    auto document = parse_json_document(R"({"version":"1.0.0","version":"9.9.9"})", any_depth);
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(document->value, nlohmann::json({{"version", "9.9.9"}}));
}

TEST(json_document, is_none_for_a_text_that_is_not_json_to_its_last_byte) {
    using namespace std::string_literals;
    for (auto const& text : {""s, "<html>"s, R"({"a":1,})"s, R"({"a":1)"s,
                             // The JSON reader would stop at the NUL and call the rest unread.
                             "{\"a\":1}\0this is not JSON {{{"s, "{\"a\":1}\0"s, "\0{\"a\":1}"s,
                             "{\"a\":\"x\0y\"}"s}) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_FALSE(parse_json_document(text, any_depth).has_value());
    }
}

TEST(json_document, tells_whether_a_key_repeats_in_one_object) {
    auto document = parse_json_document(
        R"({"platforms":{"windows-x86_64":{"url":"a","url":"b"},"linux-x86_64":{"url":"a"}}})",
        any_depth);
    ASSERT_TRUE(document.has_value());
    auto const& repeats = document->repeats;
    paths const entry{"platforms", "windows-x86_64"};
    paths const other{"platforms", "linux-x86_64"};
    EXPECT_TRUE(repeats.contains(entry, "url"));
    EXPECT_FALSE(repeats.contains(entry, "signature"));
    EXPECT_FALSE(repeats.contains(other, "url"));
    EXPECT_FALSE(repeats.contains(paths{}, "url"));
    EXPECT_FALSE(repeats.contains(paths{"platforms"}, "url"));
    EXPECT_FALSE(repeats.contains(paths{"elsewhere", "windows-x86_64"}, "url"));
    EXPECT_FALSE(repeated_keys{}.contains(entry, "url"));
}

} // namespace
