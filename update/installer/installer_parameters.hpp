#pragma once

#include "update/files/installer_file.hpp"
#include "update/installer/available_update.hpp"
#include "update/installer/installer_command.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace solvane::update {

// The program's start arguments without its own path, which comes first.
[[nodiscard]] std::vector<std::string>
arguments_passed_on(std::vector<std::string> const& start_arguments);

[[nodiscard]] std::vector<std::string>
nsis_parameters(install_mode mode, std::span<std::string const> passed_arguments,
                std::span<std::string const> installer_arguments);

[[nodiscard]] std::vector<std::string>
msi_parameters(install_mode mode, std::string_view package_path,
               std::span<std::string const> passed_arguments,
               std::span<std::string const> installer_arguments);

// Joined by single blanks; each parameter is already quoted as it needs to be.
[[nodiscard]] std::string parameter_text(std::span<std::string const> parameters);

// msiexec.exe in the system folder that SYSTEMROOT names, or the bare name for the system to find.
[[nodiscard]] std::string msiexec_path(std::optional<std::string> const& system_root);

// SYSTEMROOT when it is set and holds valid text.
[[nodiscard]] std::optional<std::string> read_system_root();

[[nodiscard]] installer_command
installer_command_for(installer_file const& installer, available_update const& update,
                      std::optional<std::string> const& system_root);

} // namespace solvane::update
