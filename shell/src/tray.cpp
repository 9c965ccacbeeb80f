/*
 * Creates native menu entries, menus and tray icons through the app's platform layer. tray_builder
 * collects an icon, a menu, handlers and a left-click flag into a spec. That spec carries an id
 * made from the process id and a counter. build_tray hands the spec to the platform, then records
 * the tray and its handlers in the app core under trays_mutex.
 */
#include "app_core.hpp"

#include <atomic>
#include <fmt/format.h>
#include <unistd.h>

namespace shell {

namespace {

// Atomic, so builders made on different threads still get distinct numbers.
std::atomic<unsigned> g_tray_counter{0};

} // namespace

result<menu_entry> new_menu_entry(app_handle const& app, std::string id, std::string text,
                                  bool enabled, std::optional<std::string> accelerator) {
    menu_entry entry{std::move(id), std::move(text), enabled, std::move(accelerator)};
    TRY(app.core().platform->create_menu_entry(entry));
    return entry;
}

result<tray_menu> new_tray_menu(app_handle const& app, std::vector<menu_entry> entries) {
    TRY(app.core().platform->create_menu(entries));
    return tray_menu{std::move(entries)};
}

tray_builder::tray_builder() {
    // For example, the third builder in process 4242 gets the id "4242-2".
    m_spec.id = fmt::format("{}-{}", ::getpid(), g_tray_counter++);
}

tray_builder& tray_builder::with_tray_icon(icon_image icon) {
    m_spec.icon_rgba.assign(icon.rgba.begin(), icon.rgba.end());
    m_spec.icon_width = icon.width;
    m_spec.icon_height = icon.height;
    return *this;
}

tray_builder& tray_builder::with_tray_menu(tray_menu menu) {
    m_spec.menu = std::move(menu.entries);
    return *this;
}

tray_builder& tray_builder::with_menu_handler(menu_handler handler) {
    m_menu_handler = std::move(handler);
    return *this;
}

tray_builder& tray_builder::with_icon_event_handler(icon_event_handler handler) {
    m_icon_handler = std::move(handler);
    return *this;
}

tray_builder& tray_builder::with_menu_on_left_click(bool enabled) {
    m_spec.menu_on_left_click = enabled;
    return *this;
}

result<tray_icon> tray_builder::build_tray(app_handle const& app) {
    auto& core = app.core();
    // The callbacks hold only a weak reference, so the platform's tray does not keep the app core
    // alive. Events that arrive after the core is gone are dropped.
    auto weak = std::weak_ptr<detail::app_core>(core.shared_from_this());
    auto id = m_spec.id;
    tray_events events;
    events.menu_chosen = [weak](std::string const& menu_id) {
        if (auto self = weak.lock())
            self->dispatch_menu_event(menu_id);
    };
    events.icon_event = [weak, id](tray_icon_event event) {
        if (auto self = weak.lock()) {
            // Each event is stamped with this tray's id so that handlers can tell trays apart.
            event.id = id;
            self->dispatch_icon_event(id, std::move(event));
        }
    };
    // The spec is moved out here whatever the result, so a builder yields at most one tray.
    auto native = TRY(core.platform->create_tray(std::move(m_spec), std::move(events)));
    std::lock_guard lock(core.trays_mutex);
    // The menu handler joins an app-wide list and is not tied to this tray's id.
    if (m_menu_handler)
        core.menu_handlers.push_back(std::move(m_menu_handler));
    core.trays.push_back(detail::tray_record{id, std::move(native), std::move(m_icon_handler)});
    return tray_icon(id, app);
}

} // namespace shell
