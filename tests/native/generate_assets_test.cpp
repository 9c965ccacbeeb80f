/*
 * Runs the program whose path GENERATE_ASSETS holds as a child process through the shell, and
 * checks what it writes or prints. run_generator returns the exit status and the combined output.
 * The generate_assets fixture gives each test its own empty temporary folder, named after the
 * test. write() places input files there, and outputs() names the header and source the generator
 * must produce. One test checks the hash emitted for a script; the other feeds bad arguments and
 * expects one exact error line and no output files.
 */
#include "sha256_source.hpp"

#include <test_support.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct run_result {
    int status;
    std::string output;
};

// Runs the generator with the standard error stream folded into the output.
run_result run_generator(std::string const& arguments) {
    auto command = std::string(GENERATE_ASSETS) + " " + arguments + " 2>&1";
    // The status stays -1 when popen fails, and no successful run can match that.
    run_result result{-1, {}};
    auto* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 256> chunk;
    // Reads until fread returns 0 at the end of the stream; any read may be shorter than the
    // 256-byte chunk, so only the count returned is appended.
    while (auto read = std::fread(chunk.data(), 1, chunk.size(), pipe))
        result.output.append(chunk.data(), read);
    // pclose gives the wait status, not the plain exit code, so the tests only compare it with 0.
    result.status = pclose(pipe);
    return result;
}

class generate_assets : public testing::Test {
  protected:
    void SetUp() override {
        m_folder = std::filesystem::temp_directory_path() /
                   testing::UnitTest::GetInstance()->current_test_info()->name();
        // Removing the folder first clears files left by an earlier run of the same test, so the
        // existence checks start from nothing.
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
    }

    std::string write(std::string const& name, std::string const& contents) {
        auto path = m_folder / name;
        // Binary mode keeps the carriage returns exactly as written, so the generator sees the CR
        // bytes under test.
        std::ofstream(path, std::ios::binary) << contents;
        return path.string();
    }

    std::string outputs() const {
        return "--header " + (m_folder / "data.hpp").string() + " --source " +
               (m_folder / "data.cpp").string();
    }

    std::filesystem::path m_folder;
};

TEST_F(generate_assets, hashes_the_script_with_crlf_read_as_lf) {
    // The input mixes CRLF pairs, a lone CR and a trailing blank CRLF line; only each CRLF pair
    // becomes LF, so the lone CR after let b; is still in the hashed text.
    auto script = write("page.js", "let a;\r\nlet b;\rlet c;\r\n\r\n");
    auto run = run_generator("page " + outputs() + " --script-hash " + script +
                             " --asset /page.js " + script);
    ASSERT_EQ(run.status, 0) << run.output;
    auto source = test_support::read_file(m_folder / "data.cpp");
    auto expected = test_support::sha256_source("let a;\nlet b;\rlet c;\n\n");
    // The expected text is pinned at 53 characters, so a change in how sha256_source formats a
    // hash fails here instead of matching by accident.
    EXPECT_EQ(expected.size(), 53U);
    EXPECT_NE(source.find("{shell::policy_hash_kind::script, \"" + expected + "\"}"),
              std::string::npos)
        << source;
    // The first asset given is named body_0 in the generated table.
    EXPECT_NE(source.find("{\"/page.js\", body_0}"), std::string::npos) << source;
    EXPECT_TRUE(std::filesystem::exists(m_folder / "data.hpp"));
}

TEST_F(generate_assets, reports_bad_input_and_writes_nothing) {
    auto file = write("a.js", "a");
    auto not_png = write("icon.png", "not a png");
    auto missing = (m_folder / "missing.js").string();
    struct row {
        std::string arguments;
        std::string message;
    };
    // Each row pairs one bad argument list with the exact single line the generator must print: a
    // missing file, a repeated request path, a path without a slash, --asset without its file, a
    // missing output flag, icon mode with no file, and an unknown mode.
    std::vector<row> rows{
        {"page " + outputs() + " --asset /a.js " + missing,
         "generate_assets: cannot open " + missing + "\n"},
        {"page " + outputs() + " --asset /a.js " + file + " --asset /a.js " + file,
         "generate_assets: repeated key: /a.js\n"},
        {"page " + outputs() + " --asset a.js " + file,
         "generate_assets: request path without a leading /: a.js\n"},
        {"page " + outputs() + " --asset /a.js", "generate_assets: unexpected argument: --asset\n"},
        {"page --asset /a.js " + file, "generate_assets: both --header and --source are needed\n"},
        {"icon " + outputs(), "generate_assets: no icon file given\n"},
        {"sound " + outputs(), "generate_assets: unknown mode: sound\n"},
    };
    for (auto const& item : rows) {
        SCOPED_TRACE(item.arguments);
        auto run = run_generator(item.arguments);
        EXPECT_NE(run.status, 0);
        EXPECT_EQ(run.output, item.message);
        // Checked after every row: a failed run must leave neither a partial source nor a partial
        // header behind.
        EXPECT_FALSE(std::filesystem::exists(m_folder / "data.cpp"));
        EXPECT_FALSE(std::filesystem::exists(m_folder / "data.hpp"));
    }
    auto run = run_generator("icon " + outputs() + " " + not_png);
    EXPECT_NE(run.status, 0);
    // Only the start of the message is pinned, because the text after the colon is not fixed by
    // this test.
    EXPECT_TRUE(run.output.starts_with("generate_assets: cannot read " + not_png + ": "))
        << run.output;
    EXPECT_FALSE(std::filesystem::exists(m_folder / "data.cpp"));
}

} // namespace
