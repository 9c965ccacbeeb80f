/*
 * Tests how an installer is written to disk. The file name is built from product, version and
 * kind, and every write goes into a new updater folder. An existing name or a link is never
 * reused. Failures must return the system's error text, and a write cut short by a file-size limit
 * must leave no file behind. file_size_limit lowers the process's limit for one scope and restores
 * it afterwards.
 */
#include <update/files/installer_file_writer.hpp>

#include "update_test_tools.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;
using solvane::update::installer_file_kind;
using solvane::update::installer_file_name;
using solvane::update::write_installer_file;
using solvane::update::write_installer_file_in;
using update_test_tools::to_bytes;

// Product name and version are used as given, blanks and "+" included; only the kind chooses
// between .exe and .msi.
TEST(installer_file_writer, names_the_file_by_product_version_and_kind) {
    EXPECT_EQ(installer_file_name("Solvane", "1.2.0", installer_file_kind::nsis),
              "Solvane-1.2.0-installer.exe");
    EXPECT_EQ(installer_file_name("Solvane", "1.2.0", installer_file_kind::msi),
              "Solvane-1.2.0-installer.msi");
    EXPECT_EQ(installer_file_name("My Card", "2.0.0+build.7", installer_file_kind::nsis),
              "My Card-2.0.0+build.7-installer.exe");
}

TEST(installer_file_writer, writes_every_byte_into_a_new_update_folder) {
    // 300 KiB of varying bytes, so a dropped or reordered block would fail the comparison; for
    // example, index 37 gives 259, which is stored as 3.
    std::vector<std::uint8_t> bytes(300 * 1024);
    for (std::size_t index = 0; index < bytes.size(); ++index)
        bytes[index] = static_cast<std::uint8_t>(index * 7);
    auto file = write_installer_file(bytes, "Solvane", "1.2.0", installer_file_kind::msi);
    ASSERT_FALSE(file.is_error()) << file.get_error().text();
    EXPECT_EQ(file.value().kind, installer_file_kind::msi);
    EXPECT_EQ(file.value().path.filename(), "Solvane-1.2.0-installer.msi");
    EXPECT_TRUE(
        file.value().path.parent_path().filename().string().starts_with("Solvane-1.2.0-updater-"));
    auto written = update_test_tools::read_text_file(file.value().path);
    EXPECT_EQ(std::vector<std::uint8_t>(written.begin(), written.end()), bytes);
}

// link.exe points at an existing file and existing.exe is a plain file; both must give errno 17
// and leave every byte of the old contents in place.
TEST(installer_file_writer, never_writes_into_an_existing_file_or_through_a_link) {
    auto folder = update_test_tools::make_temporary_folder("writer");
    auto target = folder / "target";
    std::ofstream(target) << "keep";
    fs::create_symlink(target, folder / "link.exe");
    std::ofstream(folder / "existing.exe") << "keep";
    for (std::string name : {"link.exe", "existing.exe"}) {
        SCOPED_TRACE(name);
        auto file =
            write_installer_file_in(folder, name, installer_file_kind::nsis, to_bytes("MZ"));
        ASSERT_TRUE(file.is_error());
        EXPECT_EQ(file.get_error().text(), "File exists (os error 17)");
    }
    EXPECT_EQ(update_test_tools::read_text_file(target), "keep");
    EXPECT_EQ(update_test_tools::read_text_file(folder / "existing.exe"), "keep");
}

// A folder that does not exist is not created; the write fails with errno 2.
TEST(installer_file_writer, a_missing_folder_is_the_systems_text) {
    auto folder = update_test_tools::make_temporary_folder("writer");
    auto file = write_installer_file_in(folder / "gone", "a.exe", installer_file_kind::nsis,
                                        to_bytes("MZ"));
    ASSERT_TRUE(file.is_error());
    EXPECT_EQ(file.get_error().text(), "No such file or directory (os error 2)");
}

// The file-size limit makes the system refuse the rest of the write, as a full disk would.
class file_size_limit {
  public:
    // SIGXFSZ is ignored first, because by default exceeding the limit ends the process; with the
    // signal ignored, the write fails with an error instead. Only the soft limit is lowered.
    explicit file_size_limit(rlim_t bytes) {
        m_old_handler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old_limit);
        rlimit limit = m_old_limit;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Puts back the old limit and signal handler, so later tests write without a cap.
    ~file_size_limit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old_limit);
        std::signal(SIGXFSZ, m_old_handler);
    }

  private:
    rlimit m_old_limit{};
    void (*m_old_handler)(int) = nullptr;
};

TEST(installer_file_writer,
     a_file_that_was_not_written_completely_is_removed_and_the_folder_stays) {
    auto folder = update_test_tools::make_temporary_folder("writer");
    std::vector<std::uint8_t> bytes(256 * 1024, 'x');
    // Starts as an error so the result can live outside the limit's scope; the limit is lifted
    // when the block closes, before the checks run.
    shell::result<solvane::update::installer_file> file = shell::error("not run");
    {
        // A 64 KiB limit against 256 KiB of data makes the write stop partway, with errno 27.
        file_size_limit limit(64 * 1024);
        file = write_installer_file_in(folder, "Solvane-1.2.0-installer.exe",
                                       installer_file_kind::nsis, bytes);
    }
    ASSERT_TRUE(file.is_error());
    EXPECT_EQ(file.get_error().text(), "File too large (os error 27)");
    // The folder itself must remain, now empty: only the partial file is removed.
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));
}

} // namespace
