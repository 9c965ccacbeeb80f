/*
 * Value types that describe how each window is created: colours, margins, effect descriptions,
 * page references and the full option record with its defaults. Every struct compares member by
 * member, so two records are equal only when each option matches, with unset optionals equal only
 * to unset ones. Backends read a window_settings when they create a window; the in-memory backend
 * takes the size, visibility, focus, stacking, decorations, resizability, transparency and title
 * from it.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace shell {

// Each channel runs from 0 to 255; a default-built colour has every channel at zero, alpha
// included.
struct rgba_colour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 0;
    friend bool operator==(rgba_colour const&, rgba_colour const&) = default;
};

// The margin form of prevent_overflow; both sides default to zero.
struct overflow_margin {
    double width = 0;
    double height = 0;
    friend bool operator==(overflow_margin const&, overflow_margin const&) = default;
};

// Only effects is required; state, radius and colour stay unset unless the configuration gives
// them.
struct window_effects {
    std::string effects;
    std::optional<std::string> state;
    std::optional<double> radius;
    std::optional<rgba_colour> color;
    friend bool operator==(window_effects const&, window_effects const&) = default;
};

// A page inside the embedded assets, or a full URL.
struct page_reference {
    // With kind asset, value is a path inside the embedded assets; with kind external, it is a
    // full URL.
    enum class kind { asset, external } kind = kind::asset;
    std::string value;
    friend bool operator==(page_reference const&, page_reference const&) = default;
};

enum class title_bar_style { visible, transparent, overlay };
enum class window_theme { light, dark };
enum class background_throttling { disabled, suspend, throttle };
enum class scroll_bar_style { default_style, fluent_overlay };

// One window's options, named by their configuration keys. Options this shell cannot honour on a
// platform are carried and ignored there.
struct window_settings {
    // Labels key the shell's window table, so when two settings share a label only the window
    // created later stays reachable by that label.
    std::string label = "main";
    // When false, create_configured_windows skips this entry and no window is made for it at
    // start.
    bool create = true;
    page_reference url{page_reference::kind::asset, "index.html"};
    std::optional<std::string> user_agent;
    bool drag_drop_enabled = true;
    bool center = false;
    std::optional<double> x;
    std::optional<double> y;
    // Width and height are logical units; the in-memory backend turns them into physical pixels
    // with the primary monitor's scale factor when the window is created.
    double width = 800;
    double height = 600;
    std::optional<double> min_width;
    std::optional<double> min_height;
    std::optional<double> max_width;
    std::optional<double> max_height;
    // Unset, a plain on or off flag, or a margin that says how far the window keeps from the
    // screen edges.
    std::optional<std::variant<bool, overflow_margin>> prevent_overflow;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    std::string title = "Shell window";
    bool fullscreen = false;
    // Takes effect only together with visible: a window created hidden starts unfocused even when
    // this is true.
    bool focus = true;
    bool focusable = true;
    bool transparent = false;
    bool maximized = false;
    bool visible = true;
    bool decorations = true;
    bool always_on_bottom = false;
    // Sets the window's initial topmost state.
    bool always_on_top = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool skip_taskbar = false;
    std::optional<std::string> window_classname;
    std::optional<window_theme> theme;
    title_bar_style title_bar = title_bar_style::visible;
    std::optional<std::array<double, 2>> traffic_light_position;
    bool hidden_title = false;
    bool accept_first_mouse = false;
    std::optional<std::string> tabbing_identifier;
    std::optional<std::string> additional_browser_args;
    bool shadow = true;
    std::optional<window_effects> effects;
    bool incognito = false;
    std::optional<std::string> parent;
    std::optional<std::string> proxy_url;
    bool zoom_hotkeys_enabled = false;
    bool browser_extensions_enabled = false;
    bool use_https_scheme = false;
    std::optional<bool> devtools;
    std::optional<rgba_colour> background_color;
    std::optional<background_throttling> throttling;
    bool javascript_disabled = false;
    bool allow_link_preview = true;
    bool disable_input_accessory_view = false;
    std::optional<std::string> data_directory;
    // Exactly 16 bytes when set.
    std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
    scroll_bar_style scroll_bars = scroll_bar_style::default_style;
    std::optional<std::string> activity_name;
    std::optional<std::string> created_by_activity_name;
    std::optional<std::string> requested_by_scene_identifier;
    bool general_autofill_enabled = true;

    // Defaulted, so a newly added field joins the comparison with no further change.
    friend bool operator==(window_settings const&, window_settings const&) = default;
};

} // namespace shell
