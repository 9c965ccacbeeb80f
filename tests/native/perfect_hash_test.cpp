/*
 * Tests shell::build_perfect_hash, which turns a set of distinct string keys into a layout holding
 * a hash key, displacements and slot_entries. It also tests shell::perfect_hash_candidate, which
 * uses the layout's parameters to send any string to one slot. Every key must land on its own
 * index and an outsider must still land in range. Building must be repeatable, and a duplicate key
 * must be refused with an error naming it. keyed_hash is checked to depend on its seed and on
 * every byte.
 */
#include <shell/perfect_hash.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> numbered_paths(std::size_t count) {
    std::vector<std::string> paths;
    for (std::size_t index = 0; index < count; ++index)
        paths.push_back(fmt::format("/assets/file-{}.png", index));
    return paths;
}

TEST(perfect_hash, leads_every_key_to_its_own_index) {
    // The sizes run from a single key up to a few hundred, so both tiny and larger tables get
    // built.
    for (std::size_t count : {1U, 2U, 6U, 7U, 300U}) {
        SCOPED_TRACE(count);
        auto owned = numbered_paths(count);
        // These string_views point into owned, which stays alive for the whole iteration.
        std::vector<std::string_view> keys(owned.begin(), owned.end());
        auto layout = shell::build_perfect_hash(keys);
        ASSERT_FALSE(layout.is_error());
        EXPECT_EQ(layout->slot_entries.size(), count);
        for (std::size_t index = 0; index < count; ++index)
            EXPECT_EQ(shell::perfect_hash_candidate(layout->parameters(), keys[index]), index);
        // A string outside the set still gets a slot below count, so a candidate by itself does
        // not prove that the string is a key.
        auto outsider = shell::perfect_hash_candidate(layout->parameters(), "/not-a-key");
        ASSERT_TRUE(outsider.has_value());
        EXPECT_LT(*outsider, count);
    }
}

TEST(perfect_hash, is_the_same_for_the_same_keys) {
    std::vector<std::string_view> keys{"/renderer.js", "/index.html", "/styles.css"};
    auto first = MUST(shell::build_perfect_hash(keys));
    auto second = MUST(shell::build_perfect_hash(keys));
    EXPECT_EQ(first.key, second.key);
    EXPECT_EQ(first.displacements, second.displacements);
    EXPECT_EQ(first.slot_entries, second.slot_entries);
}

TEST(perfect_hash, an_empty_set_has_no_candidate) {
    // With no keys at all, lookup yields no candidate, even for the empty string.
    auto layout = MUST(shell::build_perfect_hash({}));
    EXPECT_FALSE(shell::perfect_hash_candidate(layout.parameters(), "").has_value());
    EXPECT_FALSE(shell::perfect_hash_candidate(layout.parameters(), "/index.html").has_value());
}

TEST(perfect_hash, refuses_a_repeated_key) {
    std::vector<std::string_view> keys{"/a", "/b", "/a"};
    auto layout = shell::build_perfect_hash(keys);
    ASSERT_TRUE(layout.is_error());
    EXPECT_EQ(layout.get_error().text(), "repeated key: /a");
}

TEST(perfect_hash, the_keyed_hash_depends_on_key_and_every_byte) {
    EXPECT_EQ(shell::keyed_hash(1, "/index.html"), shell::keyed_hash(1, "/index.html"));
    EXPECT_NE(shell::keyed_hash(1, "/index.html"), shell::keyed_hash(2, "/index.html"));
    EXPECT_NE(shell::keyed_hash(1, "/index.html"), shell::keyed_hash(1, "/index.htmL"));
    // An empty string and a single NUL byte must hash differently, so a zero byte is not ignored.
    EXPECT_NE(shell::keyed_hash(1, ""), shell::keyed_hash(1, std::string_view("\0", 1)));
}

} // namespace
