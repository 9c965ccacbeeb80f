/*
 * Tests the path from downloaded bytes to a started installer. The signature is checked against
 * minisign keys, and the bytes are placed as an .exe, as an .msi, or as the installer found inside
 * a zip. Then the update's cleanup runs, the launcher opens the file, and the process exits.
 * recording_launcher stands in for the system so each test can check that order and what was
 * opened. One test uses the real system launcher in a child process, with a fake opener found
 * through PATH.
 */
#include <update/install/installer_verification.hpp>
#include <update/installer/installer_launch.hpp>

#include "fake_opener.hpp"
#include "update_test_tools.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

namespace {

namespace fs = std::filesystem;
using solvane::update::available_update;
using solvane::update::installer_launcher;
using solvane::update::launch_installer;
using solvane::update::system_installer_launcher;
using solvane::update::verify_and_launch_installer;
using update_test_tools::minisign_key_pair;
using update_test_tools::read_text_file;
using update_test_tools::to_bytes;
using update_test_tools::update_folders;

// Records what would have been started and the exit, in the order they came.
class recording_launcher final : public installer_launcher {
  public:
    // Keeps a reference to the fixture's event list, which the fixture declares before m_launcher
    // so it exists first.
    explicit recording_launcher(std::vector<std::string>& events) : m_events(events) {}

    // Copies what it was given and returns open_result, so a test can make the start fail while
    // still recording.
    shell::result<void> open(solvane::update::installer_command const& command) override {
        m_events.push_back("open");
        opened_file = command.file;
        opened_parameters = command.parameters;
        opened_installer = command.installer;
        return open_result;
    }
    // Only records the status; the test process keeps running.
    void exit(int status) override { m_events.push_back("exit " + std::to_string(status)); }

    shell::result<void> open_result = shell::ok();
    std::string opened_file;
    std::string opened_parameters;
    fs::path opened_installer;

  private:
    std::vector<std::string>& m_events;
};

// Sets or removes SYSTEMROOT for one scope, then puts back the earlier value, or removes the
// variable if there was none.
class scoped_system_root {
  public:
    explicit scoped_system_root(char const* value) {
        if (char const* old = std::getenv("SYSTEMROOT"))
            m_old = old;
        if (value)
            ::setenv("SYSTEMROOT", value, 1);
        else
            ::unsetenv("SYSTEMROOT");
    }
    ~scoped_system_root() {
        if (m_old)
            ::setenv("SYSTEMROOT", m_old->c_str(), 1);
        else
            ::unsetenv("SYSTEMROOT");
    }

  private:
    std::optional<std::string> m_old;
};

class installer_launch : public testing::Test {
  protected:
    // One key pair for the whole suite, shared by every signed_update call.
    static void SetUpTestSuite() { s_keys = std::make_unique<minisign_key_pair>(); }
    static void TearDownTestSuite() { s_keys.reset(); }

    // The signature covers exactly these bytes, so any other bytes fail verification; the cleanup
    // appends "cleanup" to m_events, so its place in the order can be checked.
    available_update signed_update(std::vector<std::uint8_t> const& bytes) {
        available_update update;
        update.release_version_text = "1.2.0";
        update.product_name = "Solvane";
        update.public_key = s_keys->public_key_setting();
        update.signature = s_keys->sign(bytes);
        update.start_arguments = {"/opt/solvane/solvane"};
        update.cleanup_before_exit = [this] { m_events.push_back("cleanup"); };
        return update;
    }

    static inline std::unique_ptr<minisign_key_pair> s_keys;
    std::vector<std::string> m_events;
    recording_launcher m_launcher{m_events};
};

TEST_F(installer_launch, starts_a_verified_installer_after_the_clean_up_and_then_exits) {
    auto bytes = to_bytes("MZ the new installer");
    auto update = signed_update(bytes);
    auto before = update_folders();
    auto launched = verify_and_launch_installer(update, bytes, m_launcher);
    ASSERT_FALSE(launched.is_error()) << launched.get_error().text();
    // Cleanup must run before the installer is opened, and the exit with 0 comes last.
    EXPECT_EQ(m_events, (std::vector<std::string>{"cleanup", "open", "exit 0"}));
    fs::path file = m_launcher.opened_file;
    EXPECT_EQ(file.filename(), "Solvane-1.2.0-installer.exe");
    EXPECT_TRUE(file.parent_path().filename().string().starts_with("Solvane-1.2.0-updater-"));
    // The updater folder must be new, not one that existed before the call.
    EXPECT_FALSE(before.contains(file.parent_path()));
    EXPECT_EQ(read_text_file(file), "MZ the new installer");
    // With only the program path in start_arguments, the parameters are just these fixed switches.
    EXPECT_EQ(m_launcher.opened_parameters, "/P /R /UPDATE /ARGS");
    EXPECT_EQ(m_launcher.opened_installer, file);
}

TEST_F(installer_launch, nothing_is_written_or_started_when_the_signature_fails) {
    auto bytes = to_bytes("MZ the new installer");
    auto update = signed_update(bytes);
    auto before = update_folders();
    // One byte appended after signing makes verification fail before anything is written or
    // started.
    auto tampered = bytes;
    tampered.push_back('!');
    auto launched = verify_and_launch_installer(update, tampered, m_launcher);
    ASSERT_TRUE(launched.is_error());
    EXPECT_EQ(launched.get_error().text(), "The signature verification failed");
    // No cleanup, no open and no exit were recorded, and the set of updater folders is unchanged.
    EXPECT_TRUE(m_events.empty());
    EXPECT_EQ(update_folders(), before);
}

// Even when open fails, the call succeeds, the process still exits with 0, and the placed
// installer stays on disk.
TEST_F(installer_launch, a_failed_start_still_ends_the_process_and_the_installer_stays) {
    auto bytes = to_bytes("MZ the new installer");
    auto update = signed_update(bytes);
    m_launcher.open_result =
        shell::error("The system cannot find the file specified. (os error 2)");
    auto launched = verify_and_launch_installer(update, bytes, m_launcher);
    ASSERT_FALSE(launched.is_error()) << launched.get_error().text();
    EXPECT_EQ(m_events, (std::vector<std::string>{"cleanup", "open", "exit 0"}));
    EXPECT_EQ(read_text_file(m_launcher.opened_file), "MZ the new installer");
}

TEST_F(installer_launch, a_package_is_started_through_msiexec) {
    // Bytes with this head are placed as an .msi and started through msiexec.
    std::string head("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1 package", 16);
    auto bytes = to_bytes(head);
    auto update = signed_update(bytes);
    // The first start argument is the program itself; only the rest reach LAUNCHAPPARGS, here one
    // argument containing a blank.
    update.start_arguments = {"/opt/solvane/solvane", "two words"};
    struct root_row {
        char const* system_root;
        std::string file;
    };
    // A missing SYSTEMROOT and the third row's value both fall back to the bare name; C:\Windows
    // gives the full path under its System32.
    root_row const rows[] = {{nullptr, "msiexec.exe"},
                             {"C:\\Windows", "C:\\Windows\\System32\\msiexec.exe"},
                             {"\xff", "msiexec.exe"}};
    for (auto const& row : rows) {
        SCOPED_TRACE(row.file);
        scoped_system_root root(row.system_root);
        m_events.clear();
        ASSERT_FALSE(verify_and_launch_installer(update, bytes, m_launcher).is_error());
        EXPECT_EQ(m_events, (std::vector<std::string>{"cleanup", "open", "exit 0"}));
        EXPECT_EQ(m_launcher.opened_file, row.file);
        auto parameters = m_launcher.opened_parameters;
        // The package path begins after /i and a space and a quote, at offset 4, and runs to the
        // next quote; for /i "/tmp/a.msi" that is /tmp/a.msi.
        auto package = parameters.substr(4, parameters.find('"', 4) - 4);
        EXPECT_EQ(fs::path(package).filename(), "Solvane-1.2.0-installer.msi");
        EXPECT_EQ(read_text_file(package), head);
        EXPECT_EQ(m_launcher.opened_installer, package);
        EXPECT_TRUE(m_launcher.opened_installer.is_absolute());
        // The package path is quoted once; the start argument gets doubled quotes from the MSI
        // escaping, plus one more outer pair for the property.
        EXPECT_EQ(parameters, "/i \"" + package +
                                  "\" /passive /promptrestart AUTOLAUNCHAPP=True "
                                  "LAUNCHAPPARGS=\"\"\"two words\"\"\"");
    }
}

TEST_F(installer_launch, an_archive_starts_the_installer_it_holds) {
    // The archive holds a single top-level .exe, which becomes the file that is opened.
    auto zip_path = update_test_tools::make_temporary_folder("archive") / "update.zip";
    int error = 0;
    zip_t* archive = zip_open(zip_path.c_str(), ZIP_CREATE, &error);
    ASSERT_NE(archive, nullptr);
    // The buffer must stay alive until zip_close, which reads it.
    static std::string const content = "MZ from the archive";
    zip_file_add(archive, "Solvane_1.2.0_x64-setup.exe",
                 zip_source_buffer(archive, content.data(), content.size(), 0), 0);
    ASSERT_EQ(zip_close(archive), 0);
    auto bytes = to_bytes(read_text_file(zip_path));
    auto update = signed_update(bytes);
    ASSERT_FALSE(verify_and_launch_installer(update, bytes, m_launcher).is_error());
    EXPECT_EQ(m_events, (std::vector<std::string>{"cleanup", "open", "exit 0"}));
    EXPECT_EQ(fs::path(m_launcher.opened_file).filename(), "Solvane_1.2.0_x64-setup.exe");
    EXPECT_EQ(read_text_file(m_launcher.opened_file), content);
}

TEST_F(installer_launch, signed_bytes_of_no_known_kind_start_nothing) {
    // A single byte, a shell script and a bare two-character prefix are all correctly signed but
    // match no installer kind, so nothing is placed or started.
    for (std::string text : {"M", "#!/bin/sh\nrm -rf ~\n", "PK"}) {
        SCOPED_TRACE(text);
        auto bytes = to_bytes(text);
        auto update = signed_update(bytes);
        auto before = update_folders();
        auto launched = verify_and_launch_installer(update, bytes, m_launcher);
        ASSERT_TRUE(launched.is_error());
        EXPECT_EQ(launched.get_error().text(), "invalid updater binary format");
        EXPECT_TRUE(m_events.empty());
        EXPECT_EQ(update_folders(), before);
    }
}

// Bytes that look like a zip but fail to open are reported with the reader's text, and the cleanup
// does not run because placement failed first.
TEST_F(installer_launch, a_failure_to_place_the_installer_runs_no_clean_up) {
    auto bytes = to_bytes(std::string("PK\x03\x04 broken", 11));
    auto update = signed_update(bytes);
    auto launched = verify_and_launch_installer(update, bytes, m_launcher);
    ASSERT_TRUE(launched.is_error());
    EXPECT_EQ(launched.get_error().text(), "Not a zip archive");
    EXPECT_TRUE(m_events.empty());
}

TEST_F(installer_launch, the_system_launcher_opens_the_installer_and_ends_the_process_with_zero) {
    struct row {
        char const* name;
        std::string bytes;
        char const* file_name;
    };
    // Each launch runs in a folder where somebody has put a program named like the system's
    // installer service; the desktop's opener must get the verified file, never that one.
    row const rows[] = {
        {"an NSIS installer", "MZ the new installer", "Solvane-1.2.0-installer.exe"},
        {"a Windows Installer package", std::string("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1 package", 16),
         "Solvane-1.2.0-installer.msi"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        auto bytes = to_bytes(row.bytes);
        auto update = signed_update(bytes);
        fake_opener opener;
        // The cleanup writes a file next to the opener's record, so the parent process can see
        // that it ran in the child.
        auto marker = opener.record().parent_path() / "cleaned-up";
        update.cleanup_before_exit = [marker] { std::ofstream(marker) << "yes"; };
        auto current_folder = update_test_tools::make_temporary_folder("current");
        std::ofstream(current_folder / "msiexec.exe") << "#!/bin/sh\necho planted\n";
        // EXPECT_EXIT runs the block in a child process, so PATH, SYSTEMROOT and the working
        // folder change only there; _Exit(3) is reached only if launch_installer returns, which
        // fails the exit-code check.
        EXPECT_EXIT(
            {
                ::setenv("PATH", opener.path_variable().c_str(), 1);
                ::unsetenv("SYSTEMROOT");
                fs::current_path(current_folder);
                system_installer_launcher launcher;
                (void)launch_installer(update, bytes, launcher);
                std::_Exit(3);
            },
            testing::ExitedWithCode(0), "");
        auto record = opener.wait_for_record();
        ASSERT_TRUE(record.has_value());
        EXPECT_TRUE(fs::exists(marker));
        // The record must start with the line "1", then hold the opened path followed by a
        // newline, which is cut off here.
        auto lines = record->substr(2);
        fs::path file = lines.substr(0, lines.size() - 1);
        EXPECT_EQ(record->substr(0, 2), "1\n");
        // The opened path must be absolute and point to the verified file, not to the msiexec.exe
        // planted in the working folder.
        EXPECT_TRUE(file.is_absolute()) << file;
        EXPECT_EQ(file.filename(), row.file_name);
        EXPECT_TRUE(file.parent_path().filename().string().starts_with("Solvane-1.2.0-updater-"));
        EXPECT_EQ(read_text_file(file), row.bytes);
    }
}

} // namespace
