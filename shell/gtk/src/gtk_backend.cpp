/*
 * The GTK backend for the shell. It creates the event loop, windows and trays through their gtk_
 * classes, wraps them as the abstract types and passes any creation error back through TRY. Menu
 * entries are only checked here: their id, text and accelerator must be UTF-8 with no NUL byte,
 * and a tray's menu is checked before the tray is made.
 */
#include "gtk_event_loop.hpp"
#include "gtk_tray.hpp"
#include "gtk_window.hpp"
#include "web_view.hpp"

#include <shell/backend.hpp>

#include <fmt/format.h>
#include <glib.h>

namespace shell {

namespace gtk {

namespace {

// The validation covers the full std::string length, so bytes after an embedded NUL are checked
// too. The separate find rejects NUL, which C string APIs would read as the end. "what" names the
// field in the message, for example "the menu entry's text is not valid UTF-8 text".
result<void> check_text(std::string_view what, std::string const& text) {
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) ||
        text.find('\0') != std::string::npos)
        return error(fmt::format("the menu entry's {} is not valid UTF-8 text", what));
    return ok();
}

} // namespace

class gtk_backend final : public backend {
  public:
    // Returns asset_origin unchanged.
    [[nodiscard]] std::string page_origin() const override { return asset_origin; }

    result<std::unique_ptr<event_loop>> create_event_loop() override {
        return std::unique_ptr<event_loop>(TRY(gtk_event_loop::create()));
    }

    result<std::unique_ptr<window_backend>> create_window(window_settings const& settings,
                                                          webview_setup setup,
                                                          window_events events) override {
        return std::unique_ptr<window_backend>(
            TRY(gtk_window::create(settings, std::move(setup), std::move(events))));
    }

    result<void> create_menu_entry(menu_entry const& entry) override {
        TRY(check_text("id", entry.id));
        TRY(check_text("text", entry.text));
        // The accelerator is optional and checked only when present.
        if (entry.accelerator)
            TRY(check_text("accelerator", *entry.accelerator));
        return ok();
    }

    result<void> create_menu(std::vector<menu_entry> const& entries) override {
        // Stops at the first invalid entry. Nothing is built, so entries checked before it leave
        // no trace.
        for (auto const& entry : entries)
            TRY(create_menu_entry(entry));
        return ok();
    }

    result<std::unique_ptr<tray_backend>> create_tray(tray_spec description,
                                                      tray_events events) override {
        // Every menu entry is checked before gtk_tray::create, so one invalid entry means no tray
        // is made.
        for (auto const& entry : description.menu)
            TRY(create_menu_entry(entry));
        return std::unique_ptr<tray_backend>(
            TRY(gtk_tray::create(std::move(description), std::move(events))));
    }
};

} // namespace gtk

std::unique_ptr<backend> make_default_backend() {
    // Each call returns a new, separate backend instance.
    return std::make_unique<gtk::gtk_backend>();
}

} // namespace shell
