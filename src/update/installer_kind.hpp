#pragma once

#include <shell/result.hpp>

#include <cstdint>
#include <filesystem>
#include <span>

namespace solvane::update {

enum class installer_kind { nsis, msi };

enum class update_payload_kind { zip_archive, nsis_installer, msi_package };

// What the verified bytes are, told by their first bytes alone.
[[nodiscard]] shell::result<update_payload_kind>
classify_update_payload(std::span<std::uint8_t const> bytes);

// The installer that is started: its kind and its full path.
struct installer_file {
    installer_kind kind = installer_kind::nsis;
    std::filesystem::path path;
};

} // namespace solvane::update
