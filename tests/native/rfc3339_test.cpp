/*
 * Tests parse_rfc3339 on accepted texts, checking each parsed field, and on refused texts, where
 * the exact reason naming the failing component must match.
 */
#include <update/text/rfc3339.hpp>

#include <gtest/gtest.h>

namespace {

using solvane::update::parse_rfc3339;

TEST(rfc3339, reads_date_time_fraction_and_offset) {
    // A 29 February in a leap year and a leap second of 60 are accepted; ".25" becomes 250000000
    // nanoseconds and +05:30 becomes 330 offset minutes.
    auto value = parse_rfc3339("2024-02-29T23:59:60.25+05:30");
    ASSERT_FALSE(value.is_error()) << value.get_error().text();
    EXPECT_EQ(value->year, 2024);
    EXPECT_EQ(value->month, 2);
    EXPECT_EQ(value->day, 29);
    EXPECT_EQ(value->hour, 23);
    EXPECT_EQ(value->minute, 59);
    EXPECT_EQ(value->second, 60);
    EXPECT_EQ(value->nanosecond, 250000000u);
    EXPECT_EQ(value->offset_minutes, 330);

    // Lower-case t and z are accepted, and a twelve-digit fraction, longer than nanosecond
    // precision, still parses.
    for (auto const* text : {"2020-06-01T12:00:00Z", "2020-06-01t12:00:00z",
                             "2020-06-01T12:00:00-08:00", "2000-02-29T00:00:00.123456789123Z"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_rfc3339(text).is_error());
    }
    // A negative offset negates both parts: -(60 + 30) = -90.
    EXPECT_EQ(parse_rfc3339("2020-06-01T12:00:00-01:30")->offset_minutes, -90);
}

TEST(rfc3339, gives_the_reason_a_text_is_refused) {
    struct row {
        char const* text;
        char const* reason;
    };
    // 2023 and 1900 have no 29 February while 2000 above does, so 1900 shows that a century year
    // needs divisibility by 400; a one-digit month fails parsing rather than range, and a missing
    // offset is reported as end of input.
    row const rows[] = {
        {"", "unexpected end of input while parsing the 'year' component"},
        {"2020", "a separator was expected after the 'year' component"},
        {"2020-13-01T00:00:00Z", "the 'month' component is out of range"},
        {"2023-02-29T00:00:00Z", "the 'day' component is out of range"},
        {"1900-02-29T00:00:00Z", "the 'day' component is out of range"},
        {"2020-04-31T00:00:00Z", "the 'day' component is out of range"},
        {"2020-01-01 00:00:00Z", "a separator was expected after the 'day' component"},
        {"2020-01-01T24:00:00Z", "the 'hour' component is out of range"},
        {"2020-01-01T00:60:00Z", "the 'minute' component is out of range"},
        {"2020-01-01T00:00:60Z", "the 'second' component is out of range"},
        {"2020-01-01T00:00:00", "unexpected end of input while parsing the 'offset' component"},
        {"2020-01-01T00:00:00.Z", "the 'subsecond' component could not be parsed"},
        {"2020-01-01T00:00:00+2400", "the 'offset hour' component is out of range"},
        {"2020-01-01T00:00:00+01", "a separator was expected after the 'offset hour' component"},
        {"2020-01-01T00:00:00+01:60", "the 'offset minute' component is out of range"},
        {"2020-01-01T00:00:00Zjunk", "unexpected trailing characters"},
        {"2020-1-01T00:00:00Z", "the 'month' component could not be parsed"},
        {"yesterday", "the 'year' component could not be parsed"},
    };
    for (auto const& [text, reason] : rows) {
        SCOPED_TRACE(text);
        auto value = parse_rfc3339(text);
        // ASSERT ends the test at the first accepted text, so get_error is never called on a
        // value.
        ASSERT_TRUE(value.is_error());
        EXPECT_EQ(value.get_error().text(), reason);
    }
}

} // namespace
