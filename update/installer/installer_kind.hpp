#pragma once

#include <string_view>

namespace solvane::update {

enum class installer_kind { deb, rpm, appimage, msi, nsis, unknown };

// The text the packaging step looks for in the executable and overwrites, 27 bytes long.
inline constexpr std::string_view unpatched_installer_kind_marker = "SOLVANE_INSTALLER_KIND:NONE";

// Decides the kind from the marker's bytes: the patched forms end in DEB, RPM, APP, MSI or NSS;
// anything else, or a marker that is not 27 bytes long, is unknown.
[[nodiscard]] installer_kind installer_kind_from_marker(std::string_view marker);

// The kind of installer this executable was packaged as.
[[nodiscard]] installer_kind read_installer_kind();

// "deb", "rpm", "appimage", "msi", "nsis" or "unknown".
[[nodiscard]] std::string_view installer_kind_name(installer_kind kind);

} // namespace solvane::update
