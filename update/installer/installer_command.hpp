#pragma once

#include <filesystem>
#include <string>

namespace solvane::update {

// The file to start and the parameter text for it, and the installer that they start.
struct installer_command {
    // The installer itself, or msiexec for a package.
    std::string file;
    std::string parameters;
    // The verified installer or package, by its absolute path: what a system without msiexec
    // hands to the desktop in place of the file above.
    std::filesystem::path installer;
};

} // namespace solvane::update
