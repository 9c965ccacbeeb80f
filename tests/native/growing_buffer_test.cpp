/*
 * Tests growing_buffer, an appendable byte store, by feeding it pieces and comparing its contents
 * with a std::vector built from the same bytes. pattern makes bytes that depend on their position,
 * and holds compares both size and contents. The cases cover piece sizes around a 4096-byte page,
 * move construction and move assignment, and an append too large for the address space, which runs
 * in a child process under a limit.
 */
#include <update/http/growing_buffer.hpp>

#include "update_test_tools.hpp"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using solvane::update::growing_buffer;

// Bytes that differ from their neighbours, so that a piece kept in the wrong place shows.
std::vector<std::uint8_t> pattern(std::size_t length, std::size_t offset) {
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t index = 0; index < length; ++index)
        bytes[index] = static_cast<std::uint8_t>((offset + index) * 131 % 251);
    return bytes;
}

bool holds(growing_buffer const& buffer, std::vector<std::uint8_t> const& expected) {
    // The size check comes first, so std::equal never reads past the end of expected.
    return buffer.size() == expected.size() &&
           std::equal(buffer.begin(), buffer.end(), expected.begin());
}

TEST(growing_buffer, keeps_every_piece_in_order) {
    struct row {
        char const* name;
        std::vector<std::size_t> pieces;
    };
    row const rows[] = {
        {"nothing", {}},
        {"an empty piece", {0}},
        {"one byte", {1}},
        {"around a page", {4095, 1, 4097, 0, 8192}},
        {"many small pieces", std::vector<std::size_t>(3000, 1000)},
        {"a piece larger than all before it", {10, 5 * 1024 * 1024 + 3}},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        growing_buffer buffer;
        std::vector<std::uint8_t> expected;
        for (auto length : row.pieces) {
            // The piece is offset by the bytes already kept, so the buffer and the expected vector
            // see one continuous pattern.
            auto piece = pattern(length, expected.size());
            auto appended = buffer.append(piece);
            ASSERT_FALSE(appended.is_error()) << appended.get_error().text();
            expected.insert(expected.end(), piece.begin(), piece.end());
        }
        EXPECT_TRUE(holds(buffer, expected));
        EXPECT_EQ(buffer.empty(), expected.empty());
        // The buffer converts implicitly to a read-only span of its bytes.
        std::span<std::uint8_t const> view = buffer;
        EXPECT_EQ(view.size(), expected.size());
    }
}

TEST(growing_buffer, moves_its_bytes_and_leaves_the_source_empty) {
    growing_buffer source;
    auto bytes = pattern(10000, 0);
    ASSERT_FALSE(source.append(bytes).is_error());
    growing_buffer moved(std::move(source));
    EXPECT_TRUE(holds(moved, bytes));
    // The test reads the moved-from buffer because growing_buffer is expected to leave it empty,
    // not in some unknown state.
    EXPECT_TRUE(source.empty());

    growing_buffer assigned;
    // 70000 other bytes are held before the assignment, so holds() below also shows that none of
    // them survive it.
    ASSERT_FALSE(assigned.append(pattern(70000, 5)).is_error());
    assigned = std::move(moved);
    EXPECT_TRUE(holds(assigned, bytes));
    EXPECT_TRUE(moved.empty());
    // An emptied buffer takes bytes again.
    ASSERT_FALSE(moved.append(bytes).is_error());
    EXPECT_TRUE(holds(moved, bytes));
}

TEST(growing_buffer, a_piece_there_is_no_room_for_changes_nothing) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory leaves no room under an address limit";
#endif
    // EXPECT_EXIT runs the body in a child process, so the address-space limit does not reach the
    // rest of the test run. Exit codes 2 to 5 name the step that failed; only exit 0 together with
    // the single expected line on stderr passes.
    EXPECT_EXIT(
        {
            growing_buffer buffer;
            auto kept = pattern(1 << 20, 0);
            if (buffer.append(kept).is_error())
                std::_Exit(2);
            // The piece itself is a mapping of zero pages that costs next to no memory; the
            // limit leaves room for a little more than what is mapped now.
            std::size_t const piece_length = std::size_t(512) << 20;
            void* piece = ::mmap(nullptr, piece_length, PROT_READ,
                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (piece == MAP_FAILED)
                std::_Exit(3);
            if (!update_test_tools::limit_address_space(std::size_t(64) << 20))
                std::_Exit(4);
            auto appended = buffer.append(
                std::span<std::uint8_t const>(static_cast<std::uint8_t*>(piece), piece_length));
            std::fprintf(stderr, "%s\n",
                         appended.is_error() ? appended.get_error().text().c_str() : "appended");
            std::_Exit(holds(buffer, kept) ? 0 : 5);
        },
        testing::ExitedWithCode(0), "^Cannot allocate memory \\(os error 12\\)\n$");
}

} // namespace
