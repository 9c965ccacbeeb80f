/*
 * Tests classify_update_payload, which names the kind of an update file from its leading bytes, or
 * fails with "invalid updater binary format". Each row pairs a byte string with the kind it must
 * give, or with no kind when it must fail.
 */
#include <update/installer/update_payload.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using solvane::update::classify_update_payload;
using solvane::update::update_payload_kind;

struct kind_row {
    std::string bytes;
    std::optional<update_payload_kind> expected;
};

TEST(update_payload, is_told_by_the_first_bytes) {
    using enum update_payload_kind;
    // Length-taking constructors keep embedded zero bytes. Accepted prefixes sit next to near
    // misses: one byte short, lowercase letters, an empty input or a script.
    kind_row const rows[] = {
        {std::string("PK\x03\x04", 4), zip_archive},
        {std::string("PK\x05\x06rest", 8), zip_archive},
        {std::string("PK\x07\x08", 4), zip_archive},
        {std::string("PK00PK\x03\x04", 8), zip_archive},
        {std::string("PK\x03", 3), std::nullopt},
        {std::string("PK00PK\x03", 7), std::nullopt},
        {std::string("PK\x01\x02", 4), std::nullopt},
        {"MZ", nsis_installer},
        {"MZ\x90\x00 the rest", nsis_installer},
        {"M", std::nullopt},
        {"mz", std::nullopt},
        {std::string("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8), msi_package},
        {std::string("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1 more", 13), msi_package},
        {std::string("\xd0\xcf\x11\xe0\xa1\xb1\x1a", 7), std::nullopt},
        {std::string("\xd0\xcf\x11\xe0", 4), std::nullopt},
        {"", std::nullopt},
        {"#!/bin/sh", std::nullopt},
    };
    for (auto const& row : rows) {
        // PrintToString shows the bytes escaped, so the trace names the row even when its bytes
        // cannot be printed.
        SCOPED_TRACE(testing::PrintToString(row.bytes));
        // Copies the characters into the unsigned bytes the classifier takes.
        std::vector<std::uint8_t> bytes(row.bytes.begin(), row.bytes.end());
        auto kind = classify_update_payload(bytes);
        if (row.expected) {
            ASSERT_FALSE(kind.is_error()) << kind.get_error().text();
            EXPECT_EQ(kind.value(), *row.expected);
        } else {
            ASSERT_TRUE(kind.is_error());
            EXPECT_EQ(kind.get_error().text(), "invalid updater binary format");
        }
    }
}

} // namespace
