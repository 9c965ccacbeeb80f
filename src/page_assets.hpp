#pragma once

#include <shell/brotli_asset_table.hpp>

namespace solvane {

// The card's page as the shell serves it: the six files compressed at build time and the script
// hash of renderer.js. Returned by value; the table only refers to the program's constant data,
// so it is cheap to move into the application context, which boxes it behind shell::asset_table.
[[nodiscard]] shell::brotli_asset_table build_asset_table();

} // namespace solvane
