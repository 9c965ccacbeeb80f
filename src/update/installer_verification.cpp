/*
 * Checks the downloaded bytes against the update's signature and public key before launching them.
 * If the check fails, its error is returned and nothing is launched.
 */
#include "installer_verification.hpp"

#include "installer_launch.hpp"
#include "minisign.hpp"

namespace solvane::update {

shell::result<void> verify_and_launch_installer(available_update const& update,
                                                std::span<std::uint8_t const> downloaded_bytes,
                                                installer_launcher& launcher) {
    TRY(verify_update_signature(downloaded_bytes, update.signature, update.public_key));
    return launch_installer(update, downloaded_bytes, launcher);
}

} // namespace solvane::update
