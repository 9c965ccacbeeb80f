/*
 * Checks parse_json_document, which parses a text into a JSON value and a repeated_keys record
 * naming each key that occurs more than once in one object, keyed by the path of object keys from
 * the root. The depth argument limits how many object levels are recorded. An optional list of
 * object paths also keeps the values that a repeat replaced. The tests also cover refusing any
 * text that is not JSON through its last byte, the last value of a repeated key winning, and a
 * path pointing into the object that the final value holds.
 */
#include <update/text/json_document.hpp>

#include <gtest/gtest.h>

namespace {

using solvane::update::parse_json_document;
using solvane::update::repeated_key;
using solvane::update::repeated_keys;
using paths = std::vector<std::string>;

// Deeper than any text here, so the limit never cuts a row short.
constexpr std::size_t any_depth = 1000;

TEST(json_document, names_each_repeated_key_with_the_path_to_its_object) {
    struct row {
        char const* text;
        std::vector<repeated_key> repeated;
        std::size_t depth = any_depth;
    };
    // Depth counts object levels with the root as one. With depth 2, root "a" and "v" in p are
    // noted but "u" in p.w, at level 3, is not; depth 3 misses "u" at level 4, and depth 0 notes
    // nothing, not even the root's repeat.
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
        // The lists are compared whole, so order and count both matter.
        EXPECT_EQ(document->repeats.list(), row.repeated);
    }
}

TEST(json_document, keeps_the_last_value_of_a_repeated_key) {
    auto document = parse_json_document(R"({"version":"1.0.0","version":"9.9.9"})", any_depth);
    ASSERT_TRUE(document.has_value());
    // The earlier "1.0.0" is gone from the value; only the repeats record tells that the key was
    // given twice.
    EXPECT_EQ(document->value, nlohmann::json({{"version", "9.9.9"}}));
}

TEST(json_document, is_none_for_a_text_that_is_not_json_to_its_last_byte) {
    using namespace std::string_literals;
    // Empty text, markup, a trailing comma and an unclosed object are refused along with the NUL
    // cases.
    for (auto const& text : {""s, "<html>"s, R"({"a":1,})"s, R"({"a":1)"s,
                             // The JSON reader would stop at the NUL and call the rest unread.
                             "{\"a\":1}\0this is not JSON {{{"s, "{\"a\":1}\0"s, "\0{\"a\":1}"s,
                             "{\"a\":\"x\0y\"}"s}) {
        // PrintToString shows the NUL bytes escaped in the trace, where the raw text would cut
        // off.
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_FALSE(parse_json_document(text, any_depth).has_value());
    }
}

// contains needs the exact object path and key. A sibling platform, the parent path, the root or a
// different first segment all miss, and a default record holds nothing.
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

// The objects asked for keep, in the order of the text, each value that a repeat of its key
// replaced, with the record of that value's own repeats; other objects keep none.
TEST(json_document, keeps_the_values_that_a_repeat_replaced_in_the_objects_asked_for) {
    // Only object p keeps the values that its repeats replaced.
    std::vector<std::string> const kept[] = {{"p"}};
    auto document = parse_json_document(
        R"({"p":{"k":1,"k":{"u":1,"u":2},"k":3,"j":0},"q":{"k":1,"k":2},"a":1,"a":2})", any_depth,
        kept);
    ASSERT_TRUE(document.has_value());
    auto const& repeats = document->repeats;
    EXPECT_EQ(document->value["p"]["k"], 3);
    // p.k was given three times, so two earlier values come back in text order, and the final 3 is
    // not among them.
    auto replaced = repeats.replaced(paths{"p"}, "k");
    ASSERT_EQ(replaced.size(), 2u);
    EXPECT_EQ(replaced[0].value, 1);
    // A non-object replaced value has no object path.
    EXPECT_FALSE(replaced[0].object);
    EXPECT_EQ(replaced[1].value, nlohmann::json({{"u", 2}}));
    // The replaced object keeps only its last "u", but its own path still finds that "u" repeated
    // there.
    EXPECT_TRUE(repeats.contains(replaced[1].object, "u"));
    // p.k's final value is 3, so no repeat is filed under p.k itself.
    EXPECT_FALSE(repeats.contains(paths{"p", "k"}, "u"));
    EXPECT_TRUE(repeats.replaced(paths{"p"}, "j").empty());
    // q repeats k too, but q was not asked for, so nothing is kept.
    EXPECT_TRUE(repeats.replaced(paths{"q"}, "k").empty());
    EXPECT_TRUE(repeats.replaced(paths{}, "a").empty());
    EXPECT_TRUE(repeats.replaced(paths{"elsewhere"}, "k").empty());
}

// A path names the object that the JSON value holds: the repeats of one that a repeat replaced
// are its own, listed all the same.
TEST(json_document, a_path_names_the_repeats_of_the_object_that_the_value_holds) {
    struct row {
        char const* text;
        bool repeats_u_at_p_w;
        std::vector<repeated_key> listed;
    };
    // In the first row, the p that repeats u is replaced by one whose w has only v, so contains is
    // false while list still names the repeat. The third row lists p.w's u once even though both w
    // objects repeat it. In the fourth, the final w is empty.
    row const rows[] = {
        {R"({"p":{"w":{"u":1,"u":2}},"p":{"w":{"v":1}}})", false, {{{}, "p"}, {{"p", "w"}, "u"}}},
        {R"({"p":{"w":{"v":1}},"p":{"w":{"u":1,"u":2}}})", true, {{{}, "p"}, {{"p", "w"}, "u"}}},
        {R"({"p":{"w":{"u":1,"u":2},"w":{"u":1,"u":2}}})", true, {{{"p"}, "w"}, {{"p", "w"}, "u"}}},
        {R"({"p":{"w":{"u":1,"u":2},"w":{}}})", false, {{{"p"}, "w"}, {{"p", "w"}, "u"}}},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.text);
        auto document = parse_json_document(row.text, any_depth);
        ASSERT_TRUE(document.has_value());
        EXPECT_EQ(document->repeats.contains(paths{"p", "w"}, "u"), row.repeats_u_at_p_w);
        EXPECT_EQ(document->repeats.list(), row.listed);
    }
}

} // namespace
