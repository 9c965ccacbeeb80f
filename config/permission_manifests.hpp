#pragma once

#include <shell/permissions.hpp>

#include <map>
#include <string>

namespace solvane {

// One manifest per command family of the shell and of the update component, keyed by family name.
// They describe what could be granted; this program grants none of it.
[[nodiscard]] std::map<std::string, shell::permission_manifest> permission_manifests();

// No grants, no refusals, no scopes, and no manifest for the program's own commands: the page
// reaches exactly those commands and nothing of the shell's families.
[[nodiscard]] shell::resolved_permissions empty_resolved_permissions();

} // namespace solvane
