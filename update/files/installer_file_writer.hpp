#pragma once

#include "update/files/installer_file.hpp"

#include <shell/result.hpp>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace solvane::update {

// product name + "-" + version + "-installer" + ".exe" or ".msi"; no random part, the folder
// around it has one.
[[nodiscard]] std::string installer_file_name(std::string_view product_name,
                                              std::string_view release_version_text,
                                              installer_file_kind kind);

// Writes the bytes into a new file in the given folder. A file that could not be written
// completely is removed again; the folder stays.
[[nodiscard]] shell::result<installer_file>
write_installer_file_in(std::filesystem::path const& folder, std::string const& file_name,
                        installer_file_kind kind, std::span<std::uint8_t const> bytes);

// A new update folder with the single installer file in it.
[[nodiscard]] shell::result<installer_file>
write_installer_file(std::span<std::uint8_t const> bytes, std::string_view product_name,
                     std::string_view release_version_text, installer_file_kind kind);

} // namespace solvane::update
