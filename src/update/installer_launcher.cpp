/*
 * The system launcher passes both of its effects to the shell: opening the installer file with its
 * parameter text, and ending the process with the given status.
 */
#include "installer_launcher.hpp"

#include <shell/process.hpp>
#include <shell/system_open.hpp>

namespace solvane::update {

shell::result<void> system_installer_launcher::open(std::string const& file,
                                                    std::string const& parameters) {
    return shell::system_open(file, parameters);
}

void system_installer_launcher::exit(int status) {
    shell::exit_process(status);
}

} // namespace solvane::update
