/*
 * Expands a constant table of command families into permission manifests. Each command in a row
 * yields an allow- and a deny- entry. The identifier swaps underscores for hyphens, while the
 * entry's allowed or denied list keeps the raw command name. The row's default-set words become a
 * set named "default", in stored order, either as allow- identifiers or as references to another
 * family's set. The manifests are keyed by family name in a std::map, so they come out in name
 * order.
 */
#include "config/permission_manifests.hpp"

#include <array>
#include <string_view>
#include <utility>
#include <vector>

namespace solvane {

namespace {

// Each family's commands in byte order, and its default set in stored order, as words separated by
// blanks. A default-set word without a colon is a command of the family and stands for its
// allow- permission; a word with one names another family's set ("core:path:default").
struct family_row {
    // The map key, such as "core:app".
    std::string_view family;
    // Empty for "core", which therefore has no entries of its own, only a default set that
    // references other families.
    std::string_view commands;
    std::string_view default_set;
};

constexpr std::array family_table{
    family_row{"core", "",
               "core:path:default core:event:default core:window:default core:webview:default "
               "core:app:default core:image:default core:resources:default core:menu:default "
               "core:tray:default"},
    family_row{"core:app",
               "app_hide app_show bundle_type default_window_icon fetch_data_store_identifiers "
               "identifier name register_listener remove_data_store remove_listener set_app_theme "
               "set_dock_visibility shell_version supports_multiple_windows version",
               "version name shell_version identifier bundle_type register_listener "
               "remove_listener supports_multiple_windows"},
    family_row{"core:event", "emit emit_to listen unlisten", "listen unlisten emit emit_to"},
    family_row{"core:image", "from_bytes from_path new rgba size",
               "new from_bytes from_path rgba size"},
    family_row{"core:menu",
               "append create_default get insert is_checked is_enabled items new popup prepend "
               "remove remove_at set_accelerator set_as_app_menu set_as_help_menu_for_nsapp "
               "set_as_window_menu set_as_windows_menu_for_nsapp set_checked set_enabled set_icon "
               "set_text text",
               "new append prepend insert remove remove_at items get popup create_default "
               "set_as_app_menu set_as_window_menu text set_text is_enabled set_enabled "
               "set_accelerator set_as_windows_menu_for_nsapp set_as_help_menu_for_nsapp "
               "is_checked set_checked set_icon"},
    family_row{"core:path",
               "basename dirname extname is_absolute join normalize resolve resolve_directory",
               "resolve_directory resolve normalize join dirname extname basename is_absolute"},
    family_row{"core:resources", "close", "close"},
    family_row{"core:tray",
               "get_by_id new remove_by_id set_icon set_icon_as_template set_icon_with_as_template "
               "set_menu set_show_menu_on_left_click set_temp_dir_path set_title set_tooltip "
               "set_visible",
               "new get_by_id remove_by_id set_icon set_menu set_tooltip set_title set_visible "
               "set_temp_dir_path set_icon_as_template set_icon_with_as_template "
               "set_show_menu_on_left_click"},
    family_row{"core:webview",
               "clear_all_browsing_data create_webview create_webview_window get_all_webviews "
               "internal_toggle_devtools print reparent set_webview_auto_resize "
               "set_webview_background_color set_webview_focus set_webview_position "
               "set_webview_size set_webview_zoom webview_close webview_hide webview_position "
               "webview_show webview_size",
               "get_all_webviews webview_position webview_size internal_toggle_devtools"},
    family_row{"core:window",
               "activity_name available_monitors center close create current_monitor "
               "cursor_position destroy get_all_windows hide inner_position inner_size "
               "internal_toggle_maximize is_always_on_top is_closable is_decorated is_enabled "
               "is_focused is_fullscreen is_maximizable is_maximized is_minimizable is_minimized "
               "is_resizable is_visible maximize minimize monitor_from_point outer_position "
               "outer_size primary_monitor request_user_attention scale_factor scene_identifier "
               "set_always_on_bottom set_always_on_top set_background_color set_badge_count "
               "set_badge_label set_closable set_content_protected set_cursor_grab "
               "set_cursor_icon set_cursor_position set_cursor_visible set_decorations "
               "set_effects set_enabled set_focus set_focusable set_fullscreen set_icon "
               "set_ignore_cursor_events set_max_size set_maximizable set_min_size "
               "set_minimizable set_overlay_icon set_position set_progress_bar set_resizable "
               "set_shadow set_simple_fullscreen set_size set_size_constraints set_skip_taskbar "
               "set_theme set_title set_title_bar_style set_visible_on_all_workspaces show "
               "start_dragging start_resize_dragging theme title toggle_maximize unmaximize "
               "unminimize",
               "get_all_windows scale_factor inner_position outer_position inner_size outer_size "
               "is_fullscreen is_minimized is_maximized is_focused is_decorated is_resizable "
               "is_maximizable is_minimizable is_closable is_visible is_enabled title "
               "current_monitor primary_monitor monitor_from_point available_monitors "
               "cursor_position theme is_always_on_top activity_name scene_identifier "
               "internal_toggle_maximize"},
    family_row{"updater", "check download download_and_install install",
               "check download install download_and_install"},
};

// Splits only on spaces. Leading, trailing and repeated spaces give no empty words. Tracing "  a
// b ": it skips two spaces and takes "a", skips two and takes "b", then finds only a space left
// and stops, giving {"a","b"}. Empty text gives an empty vector. The views point into the caller's
// text, which here is always a literal in the table.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> result;
    while (!text.empty()) {
        auto const start = text.find_first_not_of(' ');
        if (start == std::string_view::npos)
            break;
        text.remove_prefix(start);
        auto const end = text.find(' ');
        result.push_back(text.substr(0, end));
        // When no space remains, the rest is the last word and the text empties, which ends the
        // loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    }
    return result;
}

// "set_always_on_top" with "allow-" gives "allow-set-always-on-top".
std::string permission_identifier(std::string_view prefix, std::string_view command) {
    std::string identifier(prefix);
    for (char const character : command)
        identifier.push_back(character == '_' ? '-' : character);
    return identifier;
}

// "core:path:default" is kept as it is, and "listen" becomes "allow-listen".
std::string default_set_entry(std::string_view word) {
    if (word.find(':') != std::string_view::npos)
        return std::string(word);
    return permission_identifier("allow-", word);
}

shell::permission_entry entry_for(std::string_view prefix, std::string_view command) {
    shell::permission_entry entry;
    entry.identifier = permission_identifier(prefix, command);
    (prefix == "allow-" ? entry.commands_allowed : entry.commands_denied).emplace_back(command);
    return entry;
}

shell::permission_manifest manifest_of(family_row const& row) {
    shell::permission_manifest manifest;
    for (auto const command : words(row.commands)) {
        for (auto const prefix : {"allow-", "deny-"}) {
            auto entry = entry_for(prefix, command);
            // The identifier is copied first because both the key and the entry are moved into the
            // map. Taking the key from the entry's own field in the same call would leave one of
            // them holding a moved-from string.
            auto identifier = entry.identifier;
            // emplace keeps an existing key, so a command repeated within a row would keep its
            // first entry. With distinct commands, "core:event" and its four commands give eight
            // entries.
            manifest.permissions.emplace(std::move(identifier), std::move(entry));
        }
    }
    shell::permission_set default_set{
        .identifier = "default", .description = "", .permissions = {}};
    // Words are pushed in row order, and repeats are kept.
    for (auto const word : words(row.default_set))
        default_set.permissions.push_back(default_set_entry(word));
    manifest.default_set = std::move(default_set);
    return manifest;
}

} // namespace

// One manifest per row. All eleven family names differ, so the map ends with eleven entries.
std::map<std::string, shell::permission_manifest> permission_manifests() {
    std::map<std::string, shell::permission_manifest> manifests;
    for (auto const& row : family_table)
        manifests.emplace(std::string(row.family), manifest_of(row));
    return manifests;
}

// A value-initialized record with nothing added to it.
shell::resolved_permissions empty_resolved_permissions() {
    return {};
}

} // namespace solvane
