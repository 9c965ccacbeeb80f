/*
 * Runs the install in two steps, download and then verify-and-launch. TRY returns at the first
 * error, so a failed download never reaches the signature check or the launcher.
 */
#include "update/install/install_update.hpp"

#include "update/install/installer_verification.hpp"

namespace solvane::update {

shell::result<void> install_update(available_update const& update,
                                   download_chunk_callback const& on_chunk,
                                   download_finish_callback const& on_finish) {
    // The system launcher lives only for this call and is passed by reference to the overload
    // below.
    system_installer_launcher launcher;
    return install_update(update, on_chunk, on_finish, launcher);
}

shell::result<void> install_update(available_update const& update,
                                   download_chunk_callback const& on_chunk,
                                   download_finish_callback const& on_finish,
                                   installer_launcher& launcher) {
    auto bytes = TRY(download_installer(update, on_chunk, on_finish));
    return verify_and_launch_installer(update, bytes, launcher);
}

} // namespace solvane::update
