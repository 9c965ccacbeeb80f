#pragma once

#include <string>
#include <string_view>

namespace solvane::update {

// Windows command-line quoting for one argument, with "/" also calling for quotes so that an
// argument can never pass for one of the installer's own switches.
[[nodiscard]] std::string escape_nsis_argument(std::string_view argument);

// One argument inside the LAUNCHAPPARGS property, whose value msiexec reads between double
// quotes where a pair of double quotes stands for one.
[[nodiscard]] std::string escape_msi_property_argument(std::string_view argument);

} // namespace solvane::update
