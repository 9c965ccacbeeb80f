#pragma once

#include "update/files/installer_file.hpp"
#include "update/installer/available_update.hpp"
#include "update/installer/installer_launcher.hpp"

#include <shell/result.hpp>

#include <cstdint>
#include <span>

namespace solvane::update {

// Writes the installer out of the verified bytes, or extracts it from them.
[[nodiscard]] shell::result<installer_file>
place_installer(available_update const& update, std::span<std::uint8_t const> verified_bytes);

// Places the installer, runs the clean-up, asks the system to start the installer and ends the
// process with status 0 whether or not the start worked. Only an error comes back, unless the
// launcher's exit returns.
[[nodiscard]] shell::result<void> launch_installer(available_update const& update,
                                                   std::span<std::uint8_t const> verified_bytes,
                                                   installer_launcher& launcher);

} // namespace solvane::update
