#pragma once

#include "update/installer/available_update.hpp"
#include "update/installer/installer_launcher.hpp"

#include <shell/result.hpp>

#include <cstdint>
#include <span>

namespace solvane::update {

// The downloaded bytes go no further than memory until their signature has passed.
[[nodiscard]] shell::result<void>
verify_and_launch_installer(available_update const& update,
                            std::span<std::uint8_t const> downloaded_bytes,
                            installer_launcher& launcher);

} // namespace solvane::update
