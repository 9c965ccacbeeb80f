#pragma once

#include "update/installer/installer_command.hpp"

#include <shell/result.hpp>

namespace solvane::update {

// The two operating-system effects of starting an installer, apart so that tests can watch them.
class installer_launcher {
  public:
    virtual ~installer_launcher() = default;

    // Asks the system to start the installer as the command says.
    [[nodiscard]] virtual shell::result<void> open(installer_command const& command) = 0;
    // Ends the process; only a test's launcher returns.
    virtual void exit(int status) = 0;
};

// The system's "open" and the shell's process exit. Which file "open" gets is the platform's
// own choice, made in a source file for each platform.
class system_installer_launcher final : public installer_launcher {
  public:
    [[nodiscard]] shell::result<void> open(installer_command const& command) override;
    [[noreturn]] void exit(int status) override;
};

} // namespace solvane::update
