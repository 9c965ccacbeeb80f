/*
 * Tests parse_semver and the semver type: valid texts round-trip unchanged through to_string,
 * invalid ones give an exact error text, pairs compare in a strict order, and equality needs every
 * part to match. The version helper records a failure for a text that does not parse and returns a
 * default semver, so the remaining checks still run.
 */
#include <update/text/semver.hpp>

#include <gtest/gtest.h>

#include <compare>
#include <string>
#include <vector>

namespace {

using solvane::update::parse_semver;
using solvane::update::semver;

semver version(std::string const& text) {
    auto parsed = parse_semver(text);
    EXPECT_FALSE(parsed.is_error())
        << text << ": " << (parsed.is_error() ? parsed.get_error().text() : "");
    // A default semver on error keeps the caller's comparisons running after the failure has been
    // recorded.
    return parsed.is_error() ? semver{} : parsed.release_value();
}

TEST(semver, parses_and_prints_the_canonical_text) {
    // 18446744073709551615 is the largest 64-bit unsigned value and is accepted as a major number;
    // the 23-digit numeric pre-release identifier round-trips, so pre-release numbers have no
    // 64-bit limit, and "001.build" shows leading zeros are allowed in build metadata.
    for (auto const* text : {"1.0.0", "0.0.0", "10.20.30", "1.0.0-rc.1", "1.0.0-alpha-beta.0.x",
                             "1.0.0+001.build", "1.2.3-beta+exp.sha.5114f85",
                             "18446744073709551615.0.0", "1.0.0-99999999999999999999999"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(version(text).to_string(), text);
    }
    auto parsed = version("1.2.3-rc.1+b.7");
    EXPECT_EQ(parsed.major, 1u);
    EXPECT_EQ(parsed.minor, 2u);
    EXPECT_EQ(parsed.patch, 3u);
    EXPECT_EQ(parsed.pre_release, (std::vector<std::string>{"rc", "1"}));
    EXPECT_EQ(parsed.build, (std::vector<std::string>{"b", "7"}));
}

TEST(semver, refuses_what_the_syntax_does_not_allow) {
    struct row {
        char const* text;
        char const* error;
    };
    // Core numbers and numeric pre-release identifiers refuse leading zeros; one past the 64-bit
    // maximum is too large; a non-ASCII byte is reported by its hex value, and the 0xC3 row
    // expects that byte to be named.
    row const rows[] = {
        {"", "empty string, expected a semver version"},
        {"1", "unexpected end of input while parsing major version number"},
        {"1.0", "unexpected end of input while parsing minor version number"},
        {"1.0.", "unexpected end of input while parsing patch version number"},
        {"01.0.0", "invalid leading zero in major version number"},
        {"1.00.0", "invalid leading zero in minor version number"},
        {"1.0.0-01", "invalid leading zero in pre-release identifier"},
        {"1.0.0-", "empty identifier segment in pre-release"},
        {"1.0.0-a..b", "empty identifier segment in pre-release"},
        {"1.0.0+", "empty identifier segment in build metadata"},
        {"1.0.0+a_b", "unexpected character '_' after patch version number"},
        {"v1.0.0", "unexpected character 'v' while parsing major version number"},
        {"1.0.0 ", "unexpected character ' ' after patch version number"},
        {"1.x.0", "unexpected character 'x' while parsing minor version number"},
        {"1.0.0-\xc3\xa9", "unexpected character byte 0xC3 while parsing pre-release"},
        {"18446744073709551616.0.0", "value of major version number is too large"},
    };
    for (auto const& [text, error] : rows) {
        SCOPED_TRACE(text);
        auto parsed = parse_semver(text);
        ASSERT_TRUE(parsed.is_error());
        EXPECT_EQ(parsed.get_error().text(), error);
    }
}

TEST(semver, orders_by_core_then_pre_release_then_build) {
    // Each row: the lower version first.
    struct row {
        char const* lower;
        char const* higher;
    };
    // Numeric parts compare as numbers (1.9.9 < 1.10.0, beta.2 < beta.11, even past 64 bits); a
    // pre-release is below its release; numeric identifiers sort below alphanumeric ones; a
    // shorter identifier list that is a prefix of a longer one is lower; text compares by byte, so
    // "Z" is below "a".
    row const rows[] = {
        {"1.0.5", "2.0.0"},
        {"1.0.0-beta", "2.0.0-alpha"},
        {"1.9.9", "1.10.0"},
        {"1.0.9", "1.0.10"},
        {"1.0.0-rc.1", "1.0.0"},
        {"1.0.0-alpha", "1.0.0-alpha.1"},
        {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
        {"1.0.0-alpha.beta", "1.0.0-beta"},
        {"1.0.0-beta.2", "1.0.0-beta.11"},
        {"1.0.0-beta.11", "1.0.0-rc.1"},
        {"1.0.0-9", "1.0.0-10"},
        {"1.0.0-99999999999999999999", "1.0.0-100000000000000000000"},
        {"1.0.0-Z", "1.0.0-a"},
        {"1.0.0", "1.0.0+1"},
        {"1.0.0+1", "1.0.0+2"},
        {"1.0.0+9", "1.0.0+10"},
        {"1.0.0+1", "1.0.0+01"},
        {"1.0.0+01", "1.0.0+001"},
        {"1.0.0+999", "1.0.0+a"},
        {"1.0.0+abc", "1.0.0+abd"},
        {"1.0.0+ab", "1.0.0+abc"},
        {"1.0.0+a", "1.0.0+a.1"},
        {"1.0.0+build.9", "1.0.0+build.10"},
        {"1.0.0-rc.1+zzz", "1.0.0"},
        {"1.0.0+zzz", "1.0.1"},
    };
    for (auto const& [lower, higher] : rows) {
        SCOPED_TRACE(std::string(lower) + " < " + higher);
        auto low = version(lower);
        auto high = version(higher);
        // Both directions and equality are checked, so each operator is exercised, not only
        // operator<.
        EXPECT_TRUE(low < high);
        EXPECT_TRUE(high > low);
        EXPECT_FALSE(low == high);
    }
}

TEST(semver, equal_only_when_every_part_is_the_same) {
    EXPECT_TRUE(version("1.0.0-rc.1+b.2") == version("1.0.0-rc.1+b.2"));
    // <=> yields std::strong_ordering, so equal versions compare as equal rather than merely
    // equivalent.
    EXPECT_EQ(version("1.0.0") <=> version("1.0.0"), std::strong_ordering::equal);
}

} // namespace
