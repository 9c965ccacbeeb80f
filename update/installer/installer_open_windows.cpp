#include "update/installer/installer_launcher.hpp"

#include <shell/system_open.hpp>

namespace solvane::update {

// The shell's "open" starts the installer, or msiexec with the package among its parameters.
shell::result<void> system_installer_launcher::open(installer_command const& command) {
    return shell::system_open(command.file, command.parameters);
}

} // namespace solvane::update
