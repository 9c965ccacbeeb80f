#pragma once

#include <shell/result.hpp>

#include <string>

namespace solvane::update {

// The two operating-system effects of starting an installer, apart so that tests can watch them.
class installer_launcher {
  public:
    virtual ~installer_launcher() = default;

    // Asks the system to open the file with the parameter text.
    [[nodiscard]] virtual shell::result<void> open(std::string const& file,
                                                   std::string const& parameters) = 0;
    // Ends the process; only a test's launcher returns.
    virtual void exit(int status) = 0;
};

// The system's "open" and the shell's process exit.
class system_installer_launcher final : public installer_launcher {
  public:
    [[nodiscard]] shell::result<void> open(std::string const& file,
                                           std::string const& parameters) override;
    [[noreturn]] void exit(int status) override;
};

} // namespace solvane::update
