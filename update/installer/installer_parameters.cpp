/*
 * Builds the parameter text that starts an installer. The program's own arguments after its path
 * are escaped for the installer type and passed on, and the configured installer arguments are
 * added unescaped. installer_command_for picks NSIS or msiexec parameters by file kind and joins
 * them with single blanks.
 */
#include "update/installer/installer_parameters.hpp"

#include "update/installer/installer_argument_escaping.hpp"
#include "update/text/utf8.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstdlib>

namespace solvane::update {

std::vector<std::string> arguments_passed_on(std::vector<std::string> const& start_arguments) {
    if (start_arguments.empty())
        return {};
    // The first element, the program's path, is dropped; an empty list gives an empty list.
    return {start_arguments.begin() + 1, start_arguments.end()};
}

std::vector<std::string> nsis_parameters(install_mode mode,
                                         std::span<std::string const> passed_arguments,
                                         std::span<std::string const> installer_arguments) {
    std::vector<std::string> parameters;
    switch (mode) {
    case install_mode::basic_ui:
        break;
    case install_mode::quiet:
        parameters = {"/S", "/R"};
        break;
    case install_mode::passive:
        parameters = {"/P", "/R"};
        break;
    }
    // Every mode then ends in /UPDATE and /ARGS, followed by the escaped passed arguments and,
    // last, the installer arguments as given.
    parameters.emplace_back("/UPDATE");
    parameters.emplace_back("/ARGS");
    for (auto const& argument : passed_arguments)
        parameters.push_back(escape_nsis_argument(argument));
    parameters.insert(parameters.end(), installer_arguments.begin(), installer_arguments.end());
    return parameters;
}

std::vector<std::string> msi_parameters(install_mode mode, std::string_view package_path,
                                        std::span<std::string const> passed_arguments,
                                        std::span<std::string const> installer_arguments) {
    // The package path is wrapped in plain quotes without escaping.
    std::vector<std::string> parameters{"/i", fmt::format("\"{}\"", package_path)};
    switch (mode) {
    case install_mode::basic_ui:
        parameters.emplace_back("/qb+");
        break;
    case install_mode::quiet:
        parameters.emplace_back("/quiet");
        break;
    case install_mode::passive:
        parameters.emplace_back("/passive");
        break;
    }
    parameters.emplace_back("/promptrestart");
    // Installer arguments go in unescaped, before the two properties.
    parameters.insert(parameters.end(), installer_arguments.begin(), installer_arguments.end());
    parameters.emplace_back("AUTOLAUNCHAPP=True");
    std::vector<std::string> escaped;
    for (auto const& argument : passed_arguments)
        escaped.push_back(escape_msi_property_argument(argument));
    // Example: the passed arguments a b (one argument) and x give LAUNCHAPPARGS="""a b"" x". With
    // no passed arguments the value is an empty pair of quotes.
    parameters.push_back(fmt::format("LAUNCHAPPARGS=\"{}\"", fmt::join(escaped, " ")));
    return parameters;
}

std::string parameter_text(std::span<std::string const> parameters) {
    return fmt::format("{}", fmt::join(parameters, " "));
}

std::string msiexec_path(std::optional<std::string> const& system_root) {
    if (!system_root)
        return "msiexec.exe";
    // With C:\Windows this gives C:\Windows\System32\msiexec.exe.
    return *system_root + "\\System32\\msiexec.exe";
}

std::optional<std::string> read_system_root() {
    char const* value = std::getenv("SYSTEMROOT");
    // Text that is not valid UTF-8 counts as unset, so msiexec_path falls back to the bare name.
    if (value == nullptr || !is_valid_utf8(value))
        return std::nullopt;
    return std::string(value);
}

installer_command installer_command_for(installer_file const& installer,
                                        available_update const& update,
                                        std::optional<std::string> const& system_root) {
    auto passed = arguments_passed_on(update.start_arguments);
    // Any kind other than nsis is started through msiexec, with the package path among its
    // parameters.
    if (installer.kind == installer_file_kind::nsis)
        return {installer.path.string(),
                parameter_text(nsis_parameters(update.mode, passed, update.installer_arguments)),
                installer.path};
    return {msiexec_path(system_root),
            parameter_text(msi_parameters(update.mode, installer.path.string(), passed,
                                          update.installer_arguments)),
            installer.path};
}

} // namespace solvane::update
