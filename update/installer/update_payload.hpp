#pragma once

#include <shell/result.hpp>

#include <cstdint>
#include <span>

namespace solvane::update {

enum class update_payload_kind { zip_archive, nsis_installer, msi_package };

// What the verified bytes are, told by their first bytes alone.
[[nodiscard]] shell::result<update_payload_kind>
classify_update_payload(std::span<std::uint8_t const> bytes);

} // namespace solvane::update
