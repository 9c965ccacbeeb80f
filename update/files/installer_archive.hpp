#pragma once

#include "update/files/installer_file.hpp"

#include <shell/result.hpp>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace solvane::update {

// Extracts every entry of the zip archive held in memory into the folder. Nothing is written
// outside it: entry names that would leave it, links and special files are refused, every
// folder on the way is opened without following links, and files are only ever created new.
[[nodiscard]] shell::result<void> extract_archive_into(std::span<std::uint8_t const> archive,
                                                       std::filesystem::path const& folder);

// The first top-level entry of the folder, in listing order, that is a file named with the
// extension "exe" or "msi", exactly in lower case.
[[nodiscard]] shell::result<installer_file>
find_top_level_installer(std::filesystem::path const& folder);

// A new update folder holding the archive's content, and the installer found in it.
[[nodiscard]] shell::result<installer_file>
extract_installer_archive(std::span<std::uint8_t const> archive, std::string_view product_name,
                          std::string_view release_version_text);

} // namespace solvane::update
