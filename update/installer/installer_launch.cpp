/*
 * Turns verified update bytes into a started installer. The payload's first bytes decide whether
 * the installer is extracted from an archive or the bytes are written out as an NSIS or MSI
 * installer file. The command for that file is then built, the clean-up runs, the launcher opens
 * the installer and the process ends.
 */
#include "update/installer/installer_launch.hpp"

#include "update/files/installer_archive.hpp"
#include "update/files/installer_file_writer.hpp"
#include "update/installer/installer_parameters.hpp"
#include "update/installer/update_payload.hpp"

namespace solvane::update {

shell::result<installer_file> place_installer(available_update const& update,
                                              std::span<std::uint8_t const> verified_bytes) {
    // Bytes that are not recognised return an error here, before any file is written.
    auto kind = TRY(classify_update_payload(verified_bytes));
    switch (kind) {
    case update_payload_kind::zip_archive:
        return extract_installer_archive(verified_bytes, update.product_name,
                                         update.release_version_text);
    case update_payload_kind::nsis_installer:
        return write_installer_file(verified_bytes, update.product_name,
                                    update.release_version_text, installer_file_kind::nsis);
    case update_payload_kind::msi_package:
        return write_installer_file(verified_bytes, update.product_name,
                                    update.release_version_text, installer_file_kind::msi);
    }
    // Reached only for a value outside the enum's three cases.
    shell::broken_invariant("unknown update payload kind");
}

shell::result<void> launch_installer(available_update const& update,
                                     std::span<std::uint8_t const> verified_bytes,
                                     installer_launcher& launcher) {
    // Placing comes before the clean-up, so a failure to write or extract returns an error while
    // the program is still intact.
    auto installer = TRY(place_installer(update, verified_bytes));
    auto command = installer_command_for(installer, update, read_system_root());
    if (update.cleanup_before_exit)
        update.cleanup_before_exit();
    // Once the clean-up has run the program has no tray icon left to go on with, so it ends
    // whether or not the installer could be started.
    (void)launcher.open(command);
    launcher.exit(0);
    return shell::ok();
}

} // namespace solvane::update
