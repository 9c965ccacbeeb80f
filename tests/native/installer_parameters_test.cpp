/*
 * Checks how the NSIS and msiexec parameter lists are built from an install mode, the program's
 * start arguments and extra installer arguments, and how parameter_text joins such a list into one
 * command line. arguments_passed_on drops the first start argument. msiexec_path builds a path
 * from a system root or falls back to the bare name. installer_command_for ties these together,
 * choosing by installer kind whether the setup file itself or msiexec is run.
 */
#include <update/installer/installer_parameters.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using solvane::update::arguments_passed_on;
using solvane::update::available_update;
using solvane::update::install_mode;
using solvane::update::installer_command_for;
using solvane::update::installer_file;
using solvane::update::installer_file_kind;
using solvane::update::msi_parameters;
using solvane::update::msiexec_path;
using solvane::update::nsis_parameters;
using solvane::update::parameter_text;
using strings = std::vector<std::string>;

// The path holds no space, yet every expected MSI text wraps it in double quotes, so the package
// is quoted whatever it holds.
std::string const package = "/tmp/Solvane-1.2.0-updater-AbC123/Solvane-1.2.0-installer.msi";

struct parameter_row {
    std::string name;
    install_mode mode;
    strings passed;
    strings installer_arguments;
    std::string nsis;
    std::string msi;
};

TEST(installer_parameters, follow_the_mode_and_pass_the_start_arguments_on) {
    using enum install_mode;
    std::string const quoted = "\"" + package + "\"";
    // The mode picks the leading NSIS switches (/P /R, /S /R or none) and the MSI interface switch
    // (/passive, /quiet, /qb+). Per the expected texts, NSIS start arguments follow /ARGS and are
    // quoted when empty, spaced or starting with a slash. In LAUNCHAPPARGS each inner quote is
    // doubled, so "two words" becomes ""two words"" and an empty argument becomes """". Installer
    // arguments go in bare, after /promptrestart for MSI.
    parameter_row const rows[] = {
        {"passive",
         passive,
         {},
         {},
         "/P /R /UPDATE /ARGS",
         "/i " + quoted + " /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\""},
        {"quiet",
         quiet,
         {},
         {},
         "/S /R /UPDATE /ARGS",
         "/i " + quoted + " /quiet /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\""},
        {"basic interface",
         basic_ui,
         {},
         {},
         "/UPDATE /ARGS",
         "/i " + quoted + " /qb+ /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\""},
        {"passive with start arguments",
         passive,
         {"--minimised", "two words", ""},
         {},
         R"(/P /R /UPDATE /ARGS --minimised "two words" "")",
         "/i " + quoted +
             R"( /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="--minimised ""two words"" """"")"},
        {"quiet with installer arguments",
         quiet,
         {},
         {"/D=C:\\Apps", "/NCRC"},
         R"(/S /R /UPDATE /ARGS /D=C:\Apps /NCRC)",
         "/i " + quoted +
             R"( /quiet /promptrestart /D=C:\Apps /NCRC AUTOLAUNCHAPP=True LAUNCHAPPARGS="")"},
        {"basic interface with both",
         basic_ui,
         {"--name=a b", "/x"},
         {"INSTALLLEVEL=3"},
         R"(/UPDATE /ARGS "--name=a b" "/x" INSTALLLEVEL=3)",
         "/i " + quoted +
             R"( /qb+ /promptrestart INSTALLLEVEL=3 AUTOLAUNCHAPP=True LAUNCHAPPARGS="--name=""a b"" /x")"},
    };
    for (auto const& row : rows) {
        // Names the failing row in the test output.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(parameter_text(nsis_parameters(row.mode, row.passed, row.installer_arguments)),
                  row.nsis);
        EXPECT_EQ(
            parameter_text(msi_parameters(row.mode, package, row.passed, row.installer_arguments)),
            row.msi);
    }
}

// Each element is already quoted on its own; parameter_text only joins the elements with single
// spaces.
TEST(installer_parameters, keep_each_parameter_apart_before_joining) {
    EXPECT_EQ(nsis_parameters(install_mode::passive, strings{"a b"}, strings{"/NCRC"}),
              (strings{"/P", "/R", "/UPDATE", "/ARGS", "\"a b\"", "/NCRC"}));
    EXPECT_EQ(msi_parameters(install_mode::quiet, "C:\\a b\\x.msi", {}, {}),
              (strings{"/i", "\"C:\\a b\\x.msi\"", "/quiet", "/promptrestart", "AUTOLAUNCHAPP=True",
                       "LAUNCHAPPARGS=\"\""}));
}

// The first start argument is the program's own path, so a list of one or none passes nothing on.
TEST(installer_parameters, pass_on_every_start_argument_but_the_programs_path) {
    EXPECT_EQ(arguments_passed_on({}), strings{});
    EXPECT_EQ(arguments_passed_on({"/opt/solvane"}), strings{});
    EXPECT_EQ(arguments_passed_on({"/opt/solvane", "a", "b c"}), (strings{"a", "b c"}));
}

TEST(installer_parameters, msiexec_is_found_under_systemroot_or_by_name) {
    EXPECT_EQ(msiexec_path(std::nullopt), "msiexec.exe");
    EXPECT_EQ(msiexec_path(std::string("C:\\Windows")), "C:\\Windows\\System32\\msiexec.exe");
    // An empty root still gets the suffix, which gives a path from the drive's root rather than
    // the bare name.
    EXPECT_EQ(msiexec_path(std::string("")), "\\System32\\msiexec.exe");
}

TEST(installer_parameters, the_command_starts_the_installer_or_msiexec_with_the_package) {
    available_update update;
    update.start_arguments = {"/opt/solvane", "two words"};
    update.mode = install_mode::passive;
    // For NSIS the setup file itself is run, so the system root given here leaves the command
    // unchanged.
    auto nsis = installer_command_for(installer_file{installer_file_kind::nsis, "/tmp/f/setup.exe"},
                                      update, std::string("C:\\Windows"));
    EXPECT_EQ(nsis.file, "/tmp/f/setup.exe");
    EXPECT_EQ(nsis.parameters, R"(/P /R /UPDATE /ARGS "two words")");
    // With no system root, msiexec is named bare. Its parameters quote the package path, and the
    // one passed argument is wrapped in a quote pair with its inner quotes doubled.
    auto msi = installer_command_for(installer_file{installer_file_kind::msi, "/tmp/f/setup.msi"},
                                     update, std::nullopt);
    EXPECT_EQ(msi.file, "msiexec.exe");
    EXPECT_EQ(
        msi.parameters,
        R"(/i "/tmp/f/setup.msi" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="""two words""")");
}

} // namespace
