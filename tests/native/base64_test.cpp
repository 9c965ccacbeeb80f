/*
 * Checks decode_base64 on the standard alphabet with required padding. Known texts decode, and
 * output of the separate update_test_tools encoder reads back for every length from 0 to 79. Bad
 * input gets an error text naming a byte outside the alphabet by value and offset, a length no
 * padding could complete, wrong padding, or a last symbol whose unused bits are not zero.
 */
#include <update/text/base64.hpp>

#include "update_test_tools.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using solvane::update::decode_base64;

// An input text paired with either its decoded bytes or the exact error text, depending on the
// test.
struct decoding_row {
    std::string input;
    std::string expected;
};

// The empty text is valid and decodes to nothing.
TEST(base64, decodes_padded_standard_text) {
    decoding_row const rows[] = {
        {"", ""},
        {"QQ==", "A"},
        {"QUI=", "AB"},
        {"QUJD", "ABC"},
        {"QUJDRA==", "ABCD"},
        {"+/8=", "\xfb\xff"},
        {"AAAA", std::string(3, '\0')},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.input);
        auto decoded = decode_base64(row.input);
        ASSERT_FALSE(decoded.is_error()) << decoded.get_error().text();
        EXPECT_EQ(std::string(decoded.value().begin(), decoded.value().end()), row.expected);
    }
}

// Lengths 0 to 79 cover every remainder modulo 3, so the texts end in zero, one and two padding
// signs.
TEST(base64, reads_back_what_an_independent_encoder_wrote) {
    std::vector<std::uint8_t> bytes;
    for (int length = 0; length < 80; ++length) {
        SCOPED_TRACE(length);
        auto decoded = decode_base64(update_test_tools::encode_base64(bytes));
        ASSERT_FALSE(decoded.is_error()) << decoded.get_error().text();
        EXPECT_EQ(decoded.value(), bytes);
        // Each byte is length * 37 + 11 cut to eight bits, a fixed spread of values.
        bytes.push_back(static_cast<std::uint8_t>(length * 37 + 11));
    }
}

TEST(base64, names_the_fault_of_bad_text) {
    // "QUJDR===" counts 5 symbols once its trailing padding is set aside, which no padding can
    // complete. In "QR==" only the top two of R's six bits reach the output byte, and R leaves a
    // low bit set, so the text is refused rather than read as "QQ==".
    decoding_row const rows[] = {
        {"QU I=", "Invalid symbol 32, offset 2."},
        {"QUJD\n", "Invalid symbol 10, offset 4."},
        {"QUJD\r\n", "Invalid symbol 13, offset 4."},
        {"-_==", "Invalid symbol 45, offset 0."},
        {"QQ=\xc3\xa9", "Invalid symbol 195, offset 3."},
        {"\xc3\xa9", "Invalid symbol 195, offset 0."},
        // Padding in the middle sits where a symbol belongs.
        {"QQ=A", "Invalid symbol 61, offset 2."},
        {"QQ==QUJD", "Invalid symbol 61, offset 2."},
        {"Q", "Invalid input length: 1"},
        {"QUJDR", "Invalid input length: 5"},
        {"QUJDR===", "Invalid input length: 5"},
        {"QQ", "Invalid padding"},
        {"QQ=", "Invalid padding"},
        {"QUI", "Invalid padding"},
        {"QQ===", "Invalid padding"},
        {"QUJD====", "Invalid padding"},
        {"QUI==", "Invalid padding"},
        {"=", "Invalid padding"},
        {"====", "Invalid padding"},
        {"QR==", "Invalid last symbol 82, offset 1."},
        {"QUJ=", "Invalid last symbol 74, offset 2."},
        {"QUJDRB==", "Invalid last symbol 66, offset 5."},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.input);
        auto decoded = decode_base64(row.input);
        ASSERT_TRUE(decoded.is_error());
        EXPECT_EQ(decoded.get_error().text(), row.expected);
    }
}

} // namespace
