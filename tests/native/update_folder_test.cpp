/*
 * Tests the making of update folders. create_update_folder makes "<product>-<version>-updater-"
 * plus six random letters or digits in the system temporary folder, with mode 0700.
 * create_update_folder_in takes the parent, the prefix and a suffix generator, so tests can force
 * name clashes. Names already taken by a folder, a symlink or a file are skipped. After
 * update_folder_attempts clashes it gives up, other system errors come back as the system's text,
 * and a version holding a separator is refused.
 */
#include <update/files/update_folder.hpp>

#include "update_test_tools.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Checks ASCII ranges only; an empty string passes, since all_of holds on no elements.
bool is_letters_and_digits(std::string const& text) {
    return std::all_of(text.begin(), text.end(), [](char character) {
        return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
               (character >= '0' && character <= '9');
    });
}
using solvane::update::create_update_folder;
using solvane::update::create_update_folder_in;
using solvane::update::random_folder_suffix;
using solvane::update::update_folder_attempts;

TEST(update_folder, is_named_by_product_version_and_six_random_characters) {
    auto folder = create_update_folder("Solvane", "1.2.0");
    ASSERT_FALSE(folder.is_error()) << folder.get_error().text();
    // The parent is compared with the absolute form of the temporary folder.
    EXPECT_EQ(folder.value().parent_path(), fs::absolute(fs::temp_directory_path()));
    auto name = folder.value().filename().string();
    std::string const prefix = "Solvane-1.2.0-updater-";
    // The prefix is 22 characters, so the whole name must be 28.
    ASSERT_EQ(name.size(), prefix.size() + 6) << name;
    EXPECT_TRUE(name.starts_with(prefix)) << name;
    EXPECT_TRUE(is_letters_and_digits(name.substr(prefix.size()))) << name;
    EXPECT_TRUE(fs::is_directory(folder.value()));
    struct stat status;
    ASSERT_EQ(::stat(folder.value().c_str(), &status), 0);
    // The mask drops the file-type bits, leaving read, write and search for the owner only.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST(update_folder, keeps_blanks_of_the_product_name) {
    auto folder = create_update_folder("My Card", "2.0.0-rc.1");
    ASSERT_FALSE(folder.is_error()) << folder.get_error().text();
    EXPECT_TRUE(folder.value().filename().string().starts_with("My Card-2.0.0-rc.1-updater-"));
}

TEST(update_folder, two_folders_never_share_a_name) {
    auto first = create_update_folder("Solvane", "1.2.0");
    auto second = create_update_folder("Solvane", "1.2.0");
    ASSERT_FALSE(first.is_error());
    ASSERT_FALSE(second.is_error());
    EXPECT_NE(first.value(), second.value());
}

TEST(update_folder, random_suffixes_are_letters_and_digits) {
    // 200 draws give a broad sample of generated suffixes.
    for (int round = 0; round < 200; ++round) {
        auto suffix = random_folder_suffix();
        ASSERT_EQ(suffix.size(), 6u);
        ASSERT_TRUE(is_letters_and_digits(suffix)) << suffix;
    }
}

// The first three suffixes hit a folder, a symlink to another folder, and a regular file. Each is
// taken, so the fourth, "fresh", is used.
TEST(update_folder, a_taken_name_is_never_reused_or_followed) {
    auto parent = update_test_tools::make_temporary_folder("update-folder");
    auto elsewhere = update_test_tools::make_temporary_folder("elsewhere");
    fs::create_directory(parent / "p-folder");
    fs::create_directory_symlink(elsewhere, parent / "p-link");
    std::ofstream(parent / "p-file") << "taken";
    std::vector<std::string> suffixes{"folder", "link", "file", "fresh"};
    std::size_t drawn = 0;
    // suffixes.at throws if the generator is asked a fifth time.
    auto folder = create_update_folder_in(parent, "p-", [&] { return suffixes.at(drawn++); });
    ASSERT_FALSE(folder.is_error()) << folder.get_error().text();
    EXPECT_EQ(folder.value(), parent / "p-fresh");
    // Exactly one draw per taken name, plus the one that worked.
    EXPECT_EQ(drawn, 4u);
    // The symlink's target stays empty, so the taken link was not followed.
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// Every draw returns the same taken name, so each attempt fails and the error comes after exactly
// update_folder_attempts draws.
TEST(update_folder, gives_up_after_a_bounded_number_of_taken_names) {
    auto parent = update_test_tools::make_temporary_folder("update-folder");
    fs::create_directory(parent / "p-AAAAAA");
    int drawn = 0;
    auto folder = create_update_folder_in(parent, "p-", [&] {
        ++drawn;
        return std::string("AAAAAA");
    });
    ASSERT_TRUE(folder.is_error());
    EXPECT_EQ(folder.get_error().text(), "too many temporary files exist");
    EXPECT_EQ(drawn, update_folder_attempts);
}

TEST(update_folder, other_failures_are_the_systems_text) {
    auto parent = update_test_tools::make_temporary_folder("update-folder");
    // A parent that does not exist gives the system's message, not the "too many temporary files"
    // text used for name clashes.
    auto folder = create_update_folder_in(parent / "missing", "p-", [] { return "AAAAAA"; });
    ASSERT_TRUE(folder.is_error());
    EXPECT_EQ(folder.get_error().text(), "No such file or directory (os error 2)");
}

TEST(update_folder, a_name_part_with_a_separator_is_refused) {
    // A slash, a backslash and an embedded NUL; the two-argument std::string constructor keeps the
    // '\0'. The error quotes the version between backticks.
    for (std::string version :
         {std::string("1.0.0/../../x"), std::string("1\\0"), std::string("1\0", 2)}) {
        SCOPED_TRACE(version);
        auto folder = create_update_folder("Solvane", version);
        ASSERT_TRUE(folder.is_error());
        EXPECT_EQ(folder.get_error().text(), "`" + version + "` cannot be part of a file name");
    }
}

} // namespace
