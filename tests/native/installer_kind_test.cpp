/*
 * Tests how the installer kind is read from a marker string. The exact ending after the colon
 * names deb, rpm, appimage, msi or nsis, and anything else is unknown. A build whose marker was
 * never patched reads as unknown, and the marker text must still be present in the running
 * executable, where packaging looks for it.
 */
#include <update/installer/installer_kind.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

using solvane::update::installer_kind;
using solvane::update::installer_kind_from_marker;
using solvane::update::installer_kind_name;

TEST(installer_kind, the_marker_ending_decides_the_kind) {
    struct row {
        char const* marker;
        installer_kind kind;
        char const* name;
    };
    // Only an exact upper-case ending after a single colon counts; lower case, a missing colon, an
    // extra underscore or an empty marker all give unknown, whose name is "unknown".
    row const rows[] = {
        {"SOLVANE_INSTALLER_KIND:_DEB", installer_kind::deb, "deb"},
        {"SOLVANE_INSTALLER_KIND:_RPM", installer_kind::rpm, "rpm"},
        {"SOLVANE_INSTALLER_KIND:_APP", installer_kind::appimage, "appimage"},
        {"SOLVANE_INSTALLER_KIND:_MSI", installer_kind::msi, "msi"},
        {"SOLVANE_INSTALLER_KIND:_NSS", installer_kind::nsis, "nsis"},
        {"SOLVANE_INSTALLER_KIND:NONE", installer_kind::unknown, "unknown"},
        {"SOLVANE_INSTALLER_KIND:_msi", installer_kind::unknown, "unknown"},
        {"SOLVANE_INSTALLER_KIND_NSS", installer_kind::unknown, "unknown"},
        {"SOLVANE_INSTALLER_KIND:__NSS", installer_kind::unknown, "unknown"},
        {"", installer_kind::unknown, "unknown"},
    };
    for (auto const& [marker, kind, name] : rows) {
        SCOPED_TRACE(marker);
        EXPECT_EQ(installer_kind_from_marker(marker), kind);
        EXPECT_EQ(installer_kind_name(installer_kind_from_marker(marker)), name);
    }
}

TEST(installer_kind, an_unpatched_build_is_unknown_and_carries_the_marker) {
    // The unpatched marker is 27 characters, the length of the text searched for below.
    EXPECT_EQ(solvane::update::unpatched_installer_kind_marker.size(), 27u);
    EXPECT_EQ(solvane::update::read_installer_kind(), installer_kind::unknown);
    // The packaging step finds the marker in the executable file itself.
    std::ifstream executable("/proc/self/exe", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(executable)),
                      std::istreambuf_iterator<char>());
    // The NUL terminator is part of the match, so the marker must appear in the file as a
    // terminated string.
    EXPECT_NE(bytes.find(std::string("SOLVANE_INSTALLER_KIND:NONE") + '\0'), std::string::npos);
}

} // namespace
