#pragma once

#include "update/installer/installer_kind.hpp"
#include "update/manifest.hpp"
#include "update/update_client.hpp"

#include <shell/result.hpp>

#include <string>
#include <vector>

namespace solvane::update {

// The keys sought in the manifest's platforms object, in order: the configured target alone,
// or the kind-specific key (for a known kind) and then the plain os-arch key.
[[nodiscard]] std::vector<std::string> platform_candidates(update_client const& client,
                                                           installer_kind kind);

[[nodiscard]] shell::result<platform_entry> find_platform_entry(update_client const& client,
                                                                update_release const& release,
                                                                installer_kind kind);

} // namespace solvane::update
