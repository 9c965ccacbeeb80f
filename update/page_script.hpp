#pragma once

#include <string_view>

namespace solvane::update {

// The update component's addition to the page's bridge: `nativeHost.updater`, whose functions
// call the update commands. The permission check refuses them to this program's page.
[[nodiscard]] std::string_view page_script();

} // namespace solvane::update
