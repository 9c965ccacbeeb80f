#pragma once

#include <shell/brotli_asset_table.hpp>
#include <shell/context.hpp>
#include <shell/result.hpp>

namespace solvane {

// The one record the shell is built from, made from compiled-in values only.
[[nodiscard]] shell::result<shell::app_context> create_context(shell::brotli_asset_table assets);

// The same with the product version given, so that a version that does not parse can be shown to
// fail the construction.
[[nodiscard]] shell::result<shell::app_context>
create_context_with_version(shell::brotli_asset_table assets, std::string_view version);

} // namespace solvane
