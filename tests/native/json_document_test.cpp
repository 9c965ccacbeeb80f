#include <update/json_document.hpp>

#include <gtest/gtest.h>

namespace {

using solvane::update::is_repeated;
using solvane::update::parse_json_document;
using solvane::update::repeated_key;
using paths = std::vector<std::string>;

TEST(json_document, names_each_repeated_key_with_the_path_to_its_object) {
    struct row {
        char const* text;
        std::vector<repeated_key> repeated;
    };
    row const rows[] = {
        {R"({"a":1,"b":2})", {}},
        {R"({"a":1,"a":2})", {{{}, "a"}}},
        {R"({"a":1,"a":2,"a":3})", {{{}, "a"}, {{}, "a"}}},
        {R"({"p":{"w":{"u":1,"u":2}},"p2":{"u":1}})", {{{"p", "w"}, "u"}}},
        // Each object has keys of its own.
        {R"({"a":{"x":1},"b":{"x":1},"x":1})", {}},
        {R"({"a":{"x":1},"a":{"x":1}})", {{{}, "a"}}},
        // Objects inside arrays are passed over.
        {R"({"list":[{"a":1,"a":2}],"b":1,"b":2})", {{{}, "b"}}},
        {R"([{"a":1,"a":2}])", {}},
        {R"("text")", {}},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.text);
        auto document = parse_json_document(row.text);
        ASSERT_TRUE(document.has_value());
        EXPECT_EQ(document->repeated_keys, row.repeated);
    }
}

TEST(json_document, keeps_the_last_value_of_a_repeated_key) {
    auto document = parse_json_document(R"({"version":"1.0.0","version":"9.9.9"})");
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(document->value, nlohmann::json({{"version", "9.9.9"}}));
}

TEST(json_document, is_none_for_a_text_that_is_not_json) {
    for (char const* text : {"", "<html>", R"({"a":1,})", R"({"a":1)"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_json_document(text).has_value());
    }
}

TEST(json_document, tells_whether_a_key_repeats_in_one_object) {
    std::vector<repeated_key> const repeated{{{"platforms", "windows-x86_64"}, "url"}};
    paths const entry{"platforms", "windows-x86_64"};
    paths const other{"platforms", "linux-x86_64"};
    EXPECT_TRUE(is_repeated(repeated, entry, "url"));
    EXPECT_FALSE(is_repeated(repeated, entry, "signature"));
    EXPECT_FALSE(is_repeated(repeated, other, "url"));
    EXPECT_FALSE(is_repeated(repeated, paths{}, "url"));
}

} // namespace
