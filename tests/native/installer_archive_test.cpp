/*
 * Tests how update archives are unpacked. Each case builds a real zip with libzip or the zip
 * command, hands its bytes to extraction, and checks both the returned path or error text and what
 * actually landed on disk. SetUp gives every test two fresh temporary folders: one is the
 * extraction target, and the other stands for a place outside it that must stay empty. The cases
 * cover choosing the top-level installer, folder and link entries, names that climb out of the
 * target, files planted before extraction, and damaged or non-zip bytes.
 */
#include <update/files/installer_archive.hpp>

#include "update_test_tools.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using solvane::update::extract_archive_into;
using solvane::update::extract_installer_archive;
using solvane::update::find_top_level_installer;
using solvane::update::installer_file_kind;
using update_test_tools::make_temporary_folder;
using update_test_tools::read_text_file;
using update_test_tools::to_bytes;

// Says how make_archive stores an entry: as a plain file, as a folder entry added through libzip,
// as a Unix symlink, or as a file entry whose Unix mode bits say folder.
enum class entry_type { file, folder, link, folder_by_mode };

// For a link entry, content is stored as the entry's data, which the link mode makes its target;
// for a folder entry added through libzip, content is not used.
struct archive_entry {
    std::string name;
    std::string content;
    entry_type type = entry_type::file;
};

// Builds the archive with libzip on disk and returns its bytes.
std::vector<std::uint8_t> make_archive(std::vector<archive_entry> const& entries) {
    // libzip writes no file for an archive without entries: the end record alone is one.
    if (entries.empty())
        return to_bytes(std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    // Each call gets a fresh temporary folder, so ZIP_EXCL never meets an earlier fixture file.
    auto path = make_temporary_folder("archive") / "fixture.zip";
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
    if (archive == nullptr)
        throw std::runtime_error("zip_open failed");
    for (auto const& entry : entries) {
        zip_int64_t index = 0;
        if (entry.type == entry_type::folder) {
            index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // The contents live in `entries` until the archive is closed, which reads them.
            zip_source_t* source =
                zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
            index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        }
        // zip_dir_add and zip_file_add return a negative index on failure; the index is kept for
        // setting the mode bits below.
        if (index < 0)
            throw std::runtime_error("could not add " + entry.name + ": " + zip_strerror(archive));
        // Unix external attributes keep the file mode in the upper 16 bits, hence the shift by 16;
        // S_IFLNK marks the entry as a symbolic link.
        if (entry.type == entry_type::link)
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                             ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
        // Same shift with S_IFDIR: the entry was added as a file, but its mode says folder.
        if (entry.type == entry_type::folder_by_mode)
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                             ZIP_OPSYS_UNIX, (S_IFDIR | 0755u) << 16);
    }
    if (zip_close(archive) != 0)
        throw std::runtime_error("zip_close failed");
    auto text = read_text_file(path);
    return to_bytes(text);
}

// Collects every path under folder relative to it and sorted, so a test can compare the whole tree
// whatever order the walk yields; links are listed but not followed.
std::vector<std::string> listing_of(fs::path const& folder) {
    std::vector<std::string> names;
    for (auto const& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

// m_folder is the target given to extract_archive_into, and m_outside must still be empty after
// any refused extraction.
class installer_archive : public testing::Test {
  protected:
    void SetUp() override {
        m_outside = make_temporary_folder("outside");
        m_folder = make_temporary_folder("extract");
    }

    fs::path m_outside;
    fs::path m_folder;
};

// Only a top-level name ending in .exe or .msi counts. deep/er/other.msi is extracted but not
// chosen, and the .exe is reported as nsis.
TEST_F(installer_archive, extracts_everything_and_finds_the_top_level_installer) {
    auto bytes = make_archive({
        {"README.txt", "read me"},
        {"docs/", "", entry_type::folder},
        {"docs/manual.txt", "manual"},
        {"deep/er/other.msi", "not this one"},
        {"Solvane_1.2.0_x64-setup.exe", "MZ installer"},
    });
    // extract_installer_archive makes its own folder, named from product and version plus a
    // suffix, instead of taking one.
    auto installer = extract_installer_archive(bytes, "Solvane", "1.2.0");
    ASSERT_FALSE(installer.is_error()) << installer.get_error().text();
    EXPECT_EQ(installer.value().kind, installer_file_kind::nsis);
    EXPECT_EQ(installer.value().path.filename(), "Solvane_1.2.0_x64-setup.exe");
    auto folder = installer.value().path.parent_path();
    EXPECT_TRUE(folder.filename().string().starts_with("Solvane-1.2.0-updater-"));
    EXPECT_EQ(read_text_file(installer.value().path), "MZ installer");
    EXPECT_EQ(read_text_file(folder / "deep/er/other.msi"), "not this one");
    // The sorted listing must hold the explicit docs/ folder, the folders implied by
    // deep/er/other.msi, and nothing more.
    EXPECT_EQ(listing_of(folder), (std::vector<std::string>{
                                      "README.txt", "Solvane_1.2.0_x64-setup.exe", "deep",
                                      "deep/er", "deep/er/other.msi", "docs", "docs/manual.txt"}));
}

// With several top-level candidates the winner is whichever one readdir returns first. The test
// asks readdir for that name instead of assuming archive or alphabetical order.
TEST_F(installer_archive, finds_a_package_and_takes_the_first_installer_the_listing_gives) {
    auto bytes = make_archive({{"b.msi", "package"}, {"a.exe", "installer"}, {"c.msi", "c"}});
    ASSERT_FALSE(extract_archive_into(bytes, m_folder).is_error());
    std::string first;
    // readdir also yields "." and "..", which are skipped; apart from those, the folder holds only
    // the three extracted files.
    DIR* listing = ::opendir(m_folder.c_str());
    while (dirent* entry = ::readdir(listing)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") {
            first = name;
            break;
        }
    }
    ::closedir(listing);
    auto installer = find_top_level_installer(m_folder);
    ASSERT_FALSE(installer.is_error()) << installer.get_error().text();
    EXPECT_EQ(installer.value().path, m_folder / first);
    // The kind follows the chosen file's extension: .exe gives nsis and .msi gives msi.
    EXPECT_EQ(installer.value().kind,
              first.ends_with(".exe") ? installer_file_kind::nsis : installer_file_kind::msi);
}

TEST_F(installer_archive, looks_only_at_lower_case_top_level_installer_files) {
    // Each archive has a near-miss name that must not be chosen: the installer inside a folder,
    // upper case, a mixed-case extension, an empty stem, a wrong extension or no extension, a
    // folder named like an installer, a backslash path, or no entries at all.
    std::vector<std::vector<archive_entry>> const archives = {
        {{"Solvane/", "", entry_type::folder}, {"Solvane/setup.exe", "MZ"}},
        {{"SETUP.EXE", "MZ"}},
        {{"setup.Msi", "package"}},
        {{".exe", "hidden, no extension"}, {"setup.exe.txt", "text"}, {"setup", "MZ"}},
        {{"setup.exe/", "", entry_type::folder}, {"setup.exe/inner.txt", "x"}},
        {{"sub\\setup.exe", "MZ"}},
        {},
    };
    for (auto const& entries : archives) {
        // The trace labels a failure with the archive's first entry name, or "(empty)" when it has
        // none.
        SCOPED_TRACE(entries.empty() ? "(empty)" : entries.front().name);
        auto installer = extract_installer_archive(make_archive(entries), "Solvane", "1.2.0");
        ASSERT_TRUE(installer.is_error());
        EXPECT_EQ(installer.get_error().text(),
                  "binary for the current target not found in the archive");
    }
}

// setup.exe carries folder mode bits, so it is created as a directory holding inner.exe, and the
// only top-level installer file is real.msi.
TEST_F(installer_archive, an_entry_whose_mode_says_folder_becomes_a_folder) {
    auto bytes = make_archive({{"setup.exe", "", entry_type::folder_by_mode},
                               {"setup.exe/inner.exe", "MZ"},
                               {"real.msi", "package"}});
    auto installer = extract_installer_archive(bytes, "Solvane", "1.2.0");
    ASSERT_FALSE(installer.is_error()) << installer.get_error().text();
    EXPECT_EQ(installer.value().path.filename(), "real.msi");
    EXPECT_TRUE(fs::is_directory(installer.value().path.parent_path() / "setup.exe"));
}

// sub\setup.exe is split at the backslash into a folder and a file, which is why the same name
// finds no top-level installer in the earlier test.
TEST_F(installer_archive, a_backslash_separates_folders) {
    auto bytes = make_archive({{"sub\\setup.exe", "MZ"}});
    ASSERT_FALSE(extract_archive_into(bytes, m_folder).is_error());
    EXPECT_EQ(read_text_file(m_folder / "sub" / "setup.exe"), "MZ");
}

TEST_F(installer_archive, refuses_entries_that_would_land_outside_and_writes_nothing_there) {
    auto outside_file = (m_outside / "evil.exe").string();
    struct refused_row {
        std::string name;
        std::string expected;
    };
    // The refused names are a parent step at the start, a parent step after a folder, a backslash
    // parent step, an absolute path into m_outside and a drive-relative Windows name; the error
    // quotes each name in backticks exactly as stored.
    refused_row const rows[] = {
        {"../evil.exe", "archive entry `../evil.exe` would be written outside the update folder"},
        {"a/../../evil.exe",
         "archive entry `a/../../evil.exe` would be written outside the update folder"},
        {"..\\evil.exe", "archive entry `..\\evil.exe` would be written outside the update folder"},
        {outside_file,
         "archive entry `" + outside_file + "` would be written outside the update folder"},
        {"C:evil.exe", "archive entry `C:evil.exe` would be written outside the update folder"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh folder per row, with the target one level down, so a name that climbs a single
        // step would show up in this folder's listing.
        auto folder = make_temporary_folder("extract");
        auto nested = folder / "nested";
        fs::create_directory(nested);
        // setup.exe comes first and is expected to stay, so the refusal stops at the bad entry
        // without undoing entries already written.
        auto result =
            extract_archive_into(make_archive({{"setup.exe", "MZ"}, {row.name, "evil"}}), nested);
        ASSERT_TRUE(result.is_error());
        EXPECT_EQ(result.get_error().text(), row.expected);
        EXPECT_EQ(listing_of(folder), (std::vector<std::string>{"nested", "nested/setup.exe"}));
    }
    // The absolute-path row points into m_outside, so after all rows it must still be empty.
    EXPECT_TRUE(fs::is_empty(m_outside));
}

// link is stored as a symlink to m_outside, and link/evil.exe would be written through it; the
// archive is refused at the link, and neither folder receives anything.
TEST_F(installer_archive, refuses_link_entries) {
    auto result = extract_archive_into(
        make_archive({{"link", m_outside.string(), entry_type::link}, {"link/evil.exe", "evil"}}),
        m_folder);
    ASSERT_TRUE(result.is_error());
    EXPECT_EQ(result.get_error().text(),
              "archive entry `link` is a link or a special file, which is not extracted");
    EXPECT_TRUE(fs::is_empty(m_folder));
    EXPECT_TRUE(fs::is_empty(m_outside));
}

// Same refusal for an archive made by the zip command, whose -y option stores the symlink itself
// rather than the file it points to.
TEST_F(installer_archive, refuses_a_link_that_the_zip_tool_stored) {
    auto staging = make_temporary_folder("staging");
    fs::create_symlink(m_outside / "evil.exe", staging / "setup.exe");
    auto archive = staging / "links.zip";
    // The folder and archive paths are passed as the shell's $1 and $2, after "sh" as $0, so they
    // are never spliced into the script text.
    ASSERT_EQ(update_test_tools::run_program({"sh", "-c", "cd \"$1\" && zip -q -y \"$2\" setup.exe",
                                              "sh", staging.string(), archive.string()}),
              0);
    auto result = extract_archive_into(to_bytes(read_text_file(archive)), m_folder);
    ASSERT_TRUE(result.is_error());
    EXPECT_EQ(result.get_error().text(),
              "archive entry `setup.exe` is a link or a special file, which is not extracted");
    EXPECT_TRUE(fs::is_empty(m_folder));
    EXPECT_TRUE(fs::is_empty(m_outside));
}

TEST_F(installer_archive, never_follows_or_overwrites_what_is_already_in_the_folder) {
    // Links planted in the folder before extraction, as a racing process could.
    fs::create_directory_symlink(m_outside, m_folder / "sub");
    fs::create_symlink(m_outside / "target.exe", m_folder / "setup.exe");
    std::ofstream(m_folder / "kept.txt") << "kept";

    // sub is a link to m_outside, so creating sub/evil.exe must fail with the errno 20 text rather
    // than succeed through the link.
    auto through_folder = extract_archive_into(make_archive({{"sub/evil.exe", "evil"}}), m_folder);
    ASSERT_TRUE(through_folder.is_error());
    EXPECT_EQ(through_folder.get_error().text(), "Not a directory (os error 20)");

    // setup.exe is a link whose target does not exist, and kept.txt is an ordinary file; writing
    // either name fails with errno 17, so an entry is written only under a name that is new.
    for (std::string name : {"setup.exe", "kept.txt"}) {
        SCOPED_TRACE(name);
        auto over = extract_archive_into(make_archive({{name, "evil"}}), m_folder);
        ASSERT_TRUE(over.is_error());
        EXPECT_EQ(over.get_error().text(), "File exists (os error 17)");
    }
    EXPECT_EQ(read_text_file(m_folder / "kept.txt"), "kept");
    EXPECT_TRUE(fs::is_empty(m_outside));
}

TEST_F(installer_archive, bytes_that_are_no_archive_give_the_readers_text) {
    // The reader's own message comes back unchanged for short bytes that are no archive.
    auto result =
        extract_archive_into(to_bytes(std::string("PK\x03\x04 not really", 15)), m_folder);
    ASSERT_TRUE(result.is_error());
    EXPECT_EQ(result.get_error().text(), "Not a zip archive");
}

TEST_F(installer_archive, a_damaged_entry_gives_the_readers_text_and_leaves_no_partial_file) {
    std::string content(100000, 'a');
    auto bytes = make_archive({{"setup.exe", content}});
    // Stored entries compress this content; flip a byte inside the compressed data.
    bytes[60] ^= 0xff;
    // Only a non-empty error text is required, since the wording depends on where the damage
    // lands; the partly written setup.exe must not be left behind.
    auto result = extract_archive_into(bytes, m_folder);
    ASSERT_TRUE(result.is_error());
    EXPECT_FALSE(result.get_error().text().empty());
    EXPECT_FALSE(fs::exists(m_folder / "setup.exe"));
}

} // namespace
