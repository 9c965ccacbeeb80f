/*
 * Checks that read_archive_entry_path turns an archive entry name into path parts and a folder
 * flag, or refuses it. Both "/" and "\\" split parts, empty and "." parts are dropped, and a
 * trailing separator marks a folder. A whole ".." part, a rooted or drive-prefixed name, a bare
 * "." and an empty name are errors with fixed texts.
 */
#include <update/files/archive_entry_path.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using solvane::update::read_archive_entry_path;

// One accepted name with the parts and folder flag it must yield.
struct path_row {
    std::string name;
    std::vector<std::string> parts;
    bool is_folder;
};

// Dots inside a part, as in "..setup.exe" or "a..b", are plain text, and "./" reads as the folder
// itself with no parts.
TEST(archive_entry_path, splits_names_that_stay_inside_the_folder) {
    path_row const rows[] = {
        {"setup.exe", {"setup.exe"}, false},
        {"sub/setup.exe", {"sub", "setup.exe"}, false},
        {"sub\\setup.exe", {"sub", "setup.exe"}, false},
        {"sub/", {"sub"}, true},
        {"sub\\", {"sub"}, true},
        {"./setup.exe", {"setup.exe"}, false},
        {"a//b", {"a", "b"}, false},
        {"a/./b/", {"a", "b"}, true},
        {"..setup.exe", {"..setup.exe"}, false},
        {"a..b/c", {"a..b", "c"}, false},
        {"name with blank.msi", {"name with blank.msi"}, false},
        {"1:2.exe", {"1:2.exe"}, false},
        {"./", {}, true},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        auto path = read_archive_entry_path(row.name);
        ASSERT_FALSE(path.is_error()) << path.get_error().text();
        EXPECT_EQ(path.value().parts, row.parts);
        EXPECT_EQ(path.value().is_folder, row.is_folder);
    }
}

// Every refusal uses the same text with the entry name quoted, so changing the wording means
// changing this string. "C:x.exe" is refused even with no separator after the drive letter.
TEST(archive_entry_path, refuses_names_that_could_leave_the_folder) {
    for (std::string name : {"../setup.exe", "..", "../", "sub/../../x", "sub/..", "..\\x.exe",
                             "sub\\..\\..\\x", "/tmp/x.exe", "/", "\\x.exe", "\\\\server\\x",
                             "C:x.exe", "c:\\Windows\\x.exe", "C:", "z:/x", "."}) {
        SCOPED_TRACE(name);
        auto path = read_archive_entry_path(name);
        ASSERT_TRUE(path.is_error());
        EXPECT_EQ(path.get_error().text(),
                  "archive entry `" + name + "` would be written outside the update folder");
    }
    // An empty name has its own message, distinct from the one for escaping the folder.
    auto unnamed = read_archive_entry_path("");
    ASSERT_TRUE(unnamed.is_error());
    EXPECT_EQ(unnamed.get_error().text(), "archive entry without a name");
}

} // namespace
