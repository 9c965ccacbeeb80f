/*
 * Checks the downloaded bytes' signature against the update's public key and passes those same
 * bytes to launch_installer only when the check succeeds.
 */
#include "update/install/installer_verification.hpp"

#include "update/install/minisign.hpp"
#include "update/installer/installer_launch.hpp"

namespace solvane::update {

shell::result<void> verify_and_launch_installer(available_update const& update,
                                                std::span<std::uint8_t const> downloaded_bytes,
                                                installer_launcher& launcher) {
    // TRY returns the verification error at once, so no failure can reach the launch.
    TRY(verify_update_signature(downloaded_bytes, update.signature, update.public_key));
    return launch_installer(update, downloaded_bytes, launcher);
}

} // namespace solvane::update
