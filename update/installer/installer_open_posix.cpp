#include "update/installer/installer_launcher.hpp"

#include <shell/system_open.hpp>

namespace solvane::update {

// There is no msiexec here, and the desktop's handler takes no parameters: it gets the verified
// installer or package itself. A bare "msiexec.exe" would be looked for in the current folder,
// where anyone may have put a file of that name.
shell::result<void> system_installer_launcher::open(installer_command const& command) {
    return shell::system_open(command.installer.string(), command.parameters);
}

} // namespace solvane::update
