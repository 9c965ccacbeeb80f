/*
 * Builds the tray with its three-entry menu and its handlers, then places the main window near the
 * primary monitor's top-right corner and shows it. card_position converts the monitor's
 * device-pixel width into logical units before subtracting the card width and the margin.
 */
#include "setup_tray_and_window.hpp"

#include "tray_handlers.hpp"

namespace solvane {

namespace {

// The configured width, not a measured one: the placement is made once, for the full layout.
constexpr double card_width = 350;
constexpr double card_margin = 20;

} // namespace

// For example, a monitor 2560 px wide at scale 2 gives 1280 - 350 - 20 = 910, with y at the 20
// margin.
shell::logical_position card_position(shell::monitor_info const& monitor) {
    double x = static_cast<double>(monitor.size.width) / monitor.scale_factor;
    x -= card_width;
    x -= card_margin;
    return {x, card_margin};
}

void place_main_window(shell::app_handle const& app) {
    auto window = main_window(app);
    if (!window)
        return;
    auto monitor = window->primary_monitor_info();
    // Without a monitor answer the window keeps its position but is still shown and focused.
    if (!monitor.is_error() && monitor.value())
        (void)window->set_logical_position(card_position(*monitor.value()));
    (void)window->show_window();
    (void)window->focus_window();
}

shell::result<void> setup_tray_and_window(shell::app_handle const& app) {
    auto quit = TRY(shell::new_menu_entry(app, "quit", "Quit", true, std::nullopt));
    auto show = TRY(shell::new_menu_entry(app, "show", "Show/Hide Widget", true, std::nullopt));
    auto check_updates =
        TRY(shell::new_menu_entry(app, "check_updates", "Check for Updates", true, std::nullopt));
    // The menu shows its entries as show, check for updates, quit, which is not the order in which
    // they were made.
    auto menu = TRY(shell::new_tray_menu(app, {show, check_updates, quit}));

    auto const& icon = app.context().default_window_icon;
    if (!icon)
        shell::broken_invariant("the application context carries no application icon");
    shell::tray_builder tray;
    tray.with_tray_icon(*icon)
        .with_tray_menu(std::move(menu))
        .with_menu_handler(handle_tray_menu_once)
        .with_icon_event_handler(handle_tray_click_once);
    // A tray error returns here, before the window is placed or shown.
    TRY(tray.build_tray(app));

    place_main_window(app);
    return shell::ok();
}

} // namespace solvane
