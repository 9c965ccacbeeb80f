#include "tray_handlers.hpp"

#include "update_check_task.hpp"

namespace solvane {

std::optional<shell::widget_window> main_window(shell::app_handle const& app) {
    return app.get_webview_window("main");
}

void toggle_main_window(shell::app_handle const& app) {
    auto window = main_window(app);
    if (!window)
        return;
    // A visibility query that fails counts as a hidden card, so the user can always get it back.
    auto visible = window->is_window_visible();
    if (!visible.is_error() && visible.value()) {
        (void)window->hide_window();
        return;
    }
    (void)window->show_window();
    (void)window->focus_window();
}

namespace {

void spawn_update_check(shell::app_handle const& app) {
    auto clone = app;
    // Detached: nobody waits for the check or hears of it; each choice starts a new one.
    (void)app.spawn_detached([clone] { run_update_check(clone); });
}

} // namespace

void handle_tray_menu(shell::app_handle const& app, shell::menu_event const& event) {
    if (event.id == "check_updates")
        spawn_update_check(app);
    else if (event.id == "quit")
        app.request_exit(0);
    else if (event.id == "show")
        toggle_main_window(app);
}

void handle_tray_menu_once(shell::app_handle const& app, shell::menu_event event) {
    handle_tray_menu(app, event);
}

void handle_tray_click(shell::tray_icon const& tray, shell::tray_icon_event const& event) {
    if (event.kind == shell::tray_icon_event::kind::click &&
        event.button == shell::mouse_button::left &&
        event.button_state == shell::mouse_button_state::up)
        toggle_main_window(tray.app());
}

void handle_tray_click_once(shell::tray_icon const& tray, shell::tray_icon_event event) {
    handle_tray_click(tray, event);
}

} // namespace solvane
