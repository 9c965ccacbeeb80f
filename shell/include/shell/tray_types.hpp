/*
 * Plain data for a tray icon's menu and the events it reports: menu entries with an id and text,
 * the chosen entry's id, and pointer events carrying position, icon rectangle and mouse button.
 */
#pragma once

#include <shell/geometry.hpp>

#include <optional>
#include <string>
#include <vector>

namespace shell {

struct menu_entry {
    std::string id;
    std::string text;
    bool enabled = true;
    std::optional<std::string> accelerator;
};

struct tray_menu {
    std::vector<menu_entry> entries;
};

struct menu_event {
    std::string id;
};

enum class mouse_button { left, right, middle };
enum class mouse_button_state { down, up };

struct tray_icon_event {
    enum class kind { click, double_click, enter, move, leave };
    // The elaborated "enum kind" names the type, because this member has the same name.
    enum kind kind = kind::click;
    std::string id;
    double x = 0;
    double y = 0;
    physical_rect rect;
    std::optional<mouse_button> button;
    std::optional<mouse_button_state> button_state;
};

} // namespace shell
