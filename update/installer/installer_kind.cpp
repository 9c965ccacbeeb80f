/*
 * Reads which installer kind this build was packaged as from a 27-byte marker that packaging
 * overwrites in the finished executable, and gives each kind a name. read_installer_kind copies
 * the marker one volatile byte at a time and hands it to installer_kind_from_marker, which looks
 * only at the last three bytes.
 */
#include "update/installer/installer_kind.hpp"

#include <cstddef>
#include <string>

namespace solvane::update {

namespace {

constexpr std::size_t marker_length = 27;
static_assert(unpatched_installer_kind_marker.size() == marker_length);

} // namespace

// Kept as data the compiler may neither fold nor drop: the packaging step rewrites these bytes
// in the finished executable, so every read has to go to memory.
extern "C" {
[[gnu::used]] volatile char const solvane_installer_kind_marker[marker_length + 1] =
    "SOLVANE_INSTALLER_KIND:NONE";
}

installer_kind installer_kind_from_marker(std::string_view marker) {
    // The unpatched marker has the right length but ends in ONE, so it too comes out unknown.
    if (marker.size() != marker_length)
        return installer_kind::unknown;
    auto ending = marker.substr(marker_length - 3);
    if (ending == "DEB")
        return installer_kind::deb;
    if (ending == "RPM")
        return installer_kind::rpm;
    if (ending == "APP")
        return installer_kind::appimage;
    if (ending == "MSI")
        return installer_kind::msi;
    if (ending == "NSS")
        return installer_kind::nsis;
    return installer_kind::unknown;
}

installer_kind read_installer_kind() {
    std::string marker;
    // At most 28 bytes are read. If none of them is a NUL, the text is 28 long and so is unknown.
    for (std::size_t index = 0; index < marker_length + 1; ++index) {
        char character = solvane_installer_kind_marker[index];
        if (character == '\0')
            break;
        marker.push_back(character);
    }
    return installer_kind_from_marker(marker);
}

std::string_view installer_kind_name(installer_kind kind) {
    switch (kind) {
    case installer_kind::deb:
        return "deb";
    case installer_kind::rpm:
        return "rpm";
    case installer_kind::appimage:
        return "appimage";
    case installer_kind::msi:
        return "msi";
    case installer_kind::nsis:
        return "nsis";
    case installer_kind::unknown:
        break;
    }
    return "unknown";
}

} // namespace solvane::update
