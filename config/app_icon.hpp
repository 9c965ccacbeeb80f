#pragma once

#include <shell/icon.hpp>

namespace solvane {

// The window's icon and, copied, the tray icon: icons/icon.png decoded at build time, 256 x 256.
// The pixels are the program's constant data.
[[nodiscard]] shell::icon_image app_icon();

} // namespace solvane
