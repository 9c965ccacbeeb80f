#include <update/text/utf8.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

using solvane::update::append_utf8;
using solvane::update::decode_utf8;
using solvane::update::is_valid_utf8;
using solvane::update::replace_invalid_utf8;

struct utf8_row {
    std::string input;
    bool valid;
    std::string replaced;
};

TEST(utf8, tells_well_formed_text_and_replaces_each_bad_sequence_once) {
    std::string const replacement = "\xef\xbf\xbd";
    utf8_row const rows[] = {
        {"", true, ""},
        {"plain", true, "plain"},
        {"\xc3\xa9t\xc3\xa9", true, "\xc3\xa9t\xc3\xa9"},
        {"\xf0\x9f\x98\x80", true, "\xf0\x9f\x98\x80"},
        {"\xf4\x8f\xbf\xbf", true, "\xf4\x8f\xbf\xbf"},
        {"a\xff"
         "b",
         false, "a" + replacement + "b"},
        // Overlong forms and surrogates are not UTF-8.
        {"\xc0\xaf", false, replacement + replacement},
        {"\xe0\x80\xaf", false, replacement + replacement + replacement},
        {"\xed\xa0\x80", false, replacement + replacement + replacement},
        {"\xf4\x90\x80\x80", false, replacement + replacement + replacement + replacement},
        // A cut-off sequence is one fault.
        {"\xe2\x82", false, replacement},
        {"\xf0\x9f\x98x", false, replacement + "x"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.input);
        EXPECT_EQ(is_valid_utf8(row.input), row.valid);
        EXPECT_EQ(replace_invalid_utf8(row.input), row.replaced);
        // Decoded to code points and encoded again, the text is the replaced one.
        std::string encoded;
        for (auto code_point : decode_utf8(row.input))
            append_utf8(encoded, code_point);
        EXPECT_EQ(encoded, row.replaced);
    }
}

TEST(utf8, decodes_each_length_of_sequence_to_its_code_point) {
    EXPECT_EQ(decode_utf8("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"), U"a\u00e9\u20ac\U0001F600");
    EXPECT_EQ(decode_utf8("\xe2\x82"), U"\ufffd");
}

} // namespace
