/*
 * Tests shell::system_open, which starts the desktop's opener on a file. A fake opener is put
 * first on PATH and writes a record of its call, so a test can see whether the opener ran and what
 * it was given. path_variable swaps PATH for one test and puts the old value back when it goes out
 * of scope.
 */
#include <shell/system_open.hpp>

#include "fake_opener.hpp"
#include "update_test_tools.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class path_variable {
  public:
    // The old PATH is kept so the destructor can restore it; the third argument of setenv, 1,
    // replaces a value that is already set.
    explicit path_variable(std::string const& value) : m_old(std::getenv("PATH")) {
        ::setenv("PATH", value.c_str(), 1);
    }
    ~path_variable() { ::setenv("PATH", m_old.c_str(), 1); }

  private:
    std::string m_old;
};

TEST(system_open, hands_the_file_as_one_argument_to_the_desktops_opener) {
    fake_opener opener;
    path_variable path(opener.path_variable());
    // Spaces, quotes, a semicolon, $(...) and backticks would each change the record if a shell
    // split or ran the name. The expected record is "1" and then the file, and the text passed as
    // second argument does not appear in it.
    std::string const file = "/tmp/a folder/it's; $(touch x) `y` \"z\".exe";
    auto opened = shell::system_open(file, "/P /R /UPDATE /ARGS");
    ASSERT_FALSE(opened.is_error()) << opened.get_error().text();
    auto record = opener.wait_for_record();
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(*record, "1\n" + file + "\n");
}

TEST(system_open, refuses_a_name_the_opener_would_take_for_an_option_or_look_for_here) {
    struct row {
        std::string file;
        std::string error;
    };
    // Names that start with a dash, the empty name and relative names are each refused with their
    // own text, which quotes the name between backticks.
    row const rows[] = {
        {"-x", "cannot open `-x`: not a file path"},
        {"--help", "cannot open `--help`: not a file path"},
        {"", "cannot open ``: not a file path"},
        {"msiexec.exe", "cannot open `msiexec.exe`: not an absolute path"},
        {"./msiexec.exe", "cannot open `./msiexec.exe`: not an absolute path"},
        {"tmp/setup.exe", "cannot open `tmp/setup.exe`: not an absolute path"},
    };
    fake_opener opener;
    path_variable path(opener.path_variable());
    for (auto const& row : rows) {
        SCOPED_TRACE(row.file);
        auto opened = shell::system_open(row.file, "");
        ASSERT_TRUE(opened.is_error());
        EXPECT_EQ(opened.get_error().text(), row.error);
    }
    // A 200 ms wait that finds no record shows that no refused name started the opener.
    EXPECT_FALSE(opener.wait_for_record(std::chrono::milliseconds(200)).has_value());
}

TEST(system_open, a_missing_opener_is_the_systems_text) {
    // PATH names only an empty folder, so no opener can be found, and the error is the system's
    // text for error 2.
    path_variable path(update_test_tools::make_temporary_folder("empty-path").string());
    auto opened = shell::system_open("/tmp/setup.exe", "");
    ASSERT_TRUE(opened.is_error());
    EXPECT_EQ(opened.get_error().text(), "No such file or directory (os error 2)");
}

} // namespace
