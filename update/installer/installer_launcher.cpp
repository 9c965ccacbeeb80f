/*
 * Ends the process through the shell's process exit; the open half is per platform.
 */
#include "update/installer/installer_launcher.hpp"

#include <shell/process.hpp>

namespace solvane::update {

void system_installer_launcher::exit(int status) {
    shell::exit_process(status);
}

} // namespace solvane::update
