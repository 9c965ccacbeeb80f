#pragma once

#include <filesystem>

namespace solvane::update {

enum class installer_file_kind { nsis, msi };

// The installer that is started: its kind and its full path.
struct installer_file {
    installer_file_kind kind = installer_file_kind::nsis;
    std::filesystem::path path;
};

} // namespace solvane::update
