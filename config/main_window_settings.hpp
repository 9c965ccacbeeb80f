#pragma once

#include <shell/window_settings.hpp>

#include <string>

namespace solvane {

// The card: a frameless, transparent, shadowless, fixed-size window that stays above others.
[[nodiscard]] shell::window_settings main_window_settings(std::string title);

} // namespace solvane
