#pragma once

#include <shell/app.hpp>

namespace solvane {

// The setup hook: the tray menu and icon, then the card near the primary monitor's top-right
// corner, shown and focused.
shell::result<void> setup_tray_and_window(shell::app_handle const& app);
void place_main_window(shell::app_handle const& app);

// x = W / s - 350 - 20, in this order, for a primary monitor W device pixels wide at scale s.
[[nodiscard]] shell::logical_position card_position(shell::monitor_info const& monitor);

} // namespace solvane
