#pragma once

#include <shell/context.hpp>
#include <shell/geometry.hpp>
#include <shell/icon.hpp>
#include <shell/result.hpp>
#include <shell/tray_types.hpp>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What a platform backend provides. Every method here is called on the loop thread only; the
// portable layer (widget_window, app_handle) does the posting for callers on other threads.
namespace shell {

class event_loop {
  public:
    virtual ~event_loop() = default;
    [[nodiscard]] virtual bool is_loop_thread() const = 0;
    // Queues work for a later turn of the loop; false once the loop has ended.
    virtual bool post(std::function<void()> work) = 0;
    // Runs on the calling thread until quit; on_ready runs on the first turn. Returns the status
    // given to quit.
    virtual int run(std::function<void()> on_ready) = 0;
    virtual void quit(int status) = 0;
};

class window_backend {
  public:
    virtual ~window_backend() = default;
    [[nodiscard]] virtual std::string const& label() const = 0;
    virtual result<void> set_logical_size(logical_size size) = 0;
    virtual result<void> set_logical_position(logical_position position) = 0;
    virtual result<void> show() = 0;
    virtual result<void> hide() = 0;
    virtual result<void> focus() = 0;
    virtual result<bool> is_visible() = 0;
    virtual result<physical_size> outer_physical_size() = 0;
    virtual result<double> scale_factor() = 0;
    virtual result<std::optional<monitor_info>> primary_monitor() = 0;
    virtual result<void> set_topmost(bool topmost) = 0;
    virtual result<void> begin_drag_move() = 0;
    // An ordinary close request; the window is destroyed and reports it through window_events.
    virtual void close() = 0;
};

// A page's message as the web view delivered it, and how to answer it.
struct page_message {
    std::string body;
    // The origin of the document that sent it, taken from the web view, never from the message.
    std::string origin;
    std::function<void(bool success, nlohmann::json value)> reply;
};

struct window_events {
    std::function<void(std::string const& label)> destroyed;
    std::function<void(std::string const& label, page_message)> page_message_received;
};

struct served_asset {
    int status = 200;
    std::string content_type;
    std::vector<std::uint8_t> body;
};

struct webview_setup {
    // Scripts the web view runs before the page's own, in this order.
    std::vector<std::string> initialization_scripts;
    std::function<served_asset(std::string const& path)> serve_asset;
    // The web view's data folder (local storage lives there) as the window settings give it; when
    // none is given the backend uses a folder named by the identifier under the user's data
    // folder.
    std::optional<std::string> data_directory;
    std::string identifier;
    std::optional<icon_image> window_icon;
};

struct tray_spec {
    std::string id;
    std::vector<std::uint8_t> icon_rgba;
    std::uint32_t icon_width = 0;
    std::uint32_t icon_height = 0;
    std::vector<menu_entry> menu;
    bool menu_on_left_click = true;
    std::optional<std::string> tooltip;
};

struct tray_events {
    std::function<void(std::string const& menu_id)> menu_chosen;
    std::function<void(tray_icon_event)> icon_event;
};

class tray_backend {
  public:
    virtual ~tray_backend() = default;
    virtual void remove() = 0;
};

class backend {
  public:
    virtual ~backend() = default;
    // "scheme://host[:port]" of the embedded pages as this backend serves them: the one origin
    // whose requests count as local.
    [[nodiscard]] virtual std::string page_origin() const = 0;
    virtual result<std::unique_ptr<event_loop>> create_event_loop() = 0;
    virtual result<std::unique_ptr<window_backend>>
    create_window(window_settings const& settings, webview_setup setup, window_events events) = 0;
    virtual result<void> create_menu_entry(menu_entry const& entry) = 0;
    virtual result<void> create_menu(std::vector<menu_entry> const& entries) = 0;
    virtual result<std::unique_ptr<tray_backend>> create_tray(tray_spec description,
                                                              tray_events events) = 0;
};

// Defined by whichever backend the executable links: the GTK one for the program, the in-memory one
// for tests.
[[nodiscard]] std::unique_ptr<backend> make_default_backend();

} // namespace shell
