/*
 * Returns the RGBA pixels decoded at build time together with their dimensions, and fails to
 * compile unless they are 256 by 256.
 */
#include "app_icon.hpp"

#include "app_icon_data.hpp"

namespace solvane {

static_assert(generated::app_icon_width == 256 && generated::app_icon_height == 256,
              "icons/icon.png must be 256 x 256");

shell::icon_image app_icon() {
    return {generated::app_icon_rgba, generated::app_icon_width, generated::app_icon_height};
}

} // namespace solvane
