/*
 * Declares the tray's handlers and the lookup of the window labelled main. Each _once variant
 * takes its event by value and forwards it to the handler that takes a reference.
 */
#pragma once

#include <shell/app.hpp>

#include <optional>

namespace solvane {

[[nodiscard]] std::optional<shell::widget_window> main_window(shell::app_handle const& app);
void toggle_main_window(shell::app_handle const& app);
void handle_tray_menu(shell::app_handle const& app, shell::menu_event const& event);
void handle_tray_menu_once(shell::app_handle const& app, shell::menu_event event);
void handle_tray_click(shell::tray_icon const& tray, shell::tray_icon_event const& event);
void handle_tray_click_once(shell::tray_icon const& tray, shell::tray_icon_event event);

} // namespace solvane
