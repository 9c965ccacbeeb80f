/*
 * Wraps the generated, compressed page data in a brotli asset table.
 */
#include "page_assets.hpp"

#include "page_asset_data.hpp"

namespace solvane {

shell::brotli_asset_table build_asset_table() {
    return shell::brotli_asset_table(generated::page_asset_data);
}

} // namespace solvane
