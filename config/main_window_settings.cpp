/*
 * Fills the main window's settings: label "main", the asset index.html as its page, 350 by 420,
 * and a background colour with zero alpha to go with the transparent window.
 */
#include "main_window_settings.hpp"

namespace solvane {

shell::window_settings main_window_settings(std::string title) {
    shell::window_settings settings;
    settings.label = "main";
    settings.url = {shell::page_reference::kind::asset, "index.html"};
    settings.title = std::move(title);
    settings.width = 350;
    settings.height = 420;
    settings.resizable = false;
    settings.transparent = true;
    settings.decorations = false;
    settings.always_on_top = true;
    settings.shadow = false;
    settings.background_color = shell::rgba_colour{0, 0, 0, 0};
    return settings;
}

} // namespace solvane
