#pragma once

#include "update/install/download_installer.hpp"
#include "update/installer/available_update.hpp"
#include "update/installer/installer_launcher.hpp"

#include <shell/result.hpp>

namespace solvane::update {

// Downloads the release's installer, checks its signature and starts it, stopping at the first
// error. When the installer has been started the process ends, so only an error comes back.
[[nodiscard]] shell::result<void> install_update(available_update const& update,
                                                 download_chunk_callback const& on_chunk,
                                                 download_finish_callback const& on_finish);

// The same with the launcher given, so that tests can watch the start and the exit.
[[nodiscard]] shell::result<void> install_update(available_update const& update,
                                                 download_chunk_callback const& on_chunk,
                                                 download_finish_callback const& on_finish,
                                                 installer_launcher& launcher);

} // namespace solvane::update
