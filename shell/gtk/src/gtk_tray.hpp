#pragma once

#include <shell/backend.hpp>

#include <gtk/gtk.h>

#include <memory>

namespace shell::gtk {

// The notification-area icon as an XEmbed status icon: of the icon kinds GTK 3 offers, only this
// one reports the press and the release of each button, which the tray events and the menu on
// release need. Runs on the GTK thread.
class gtk_tray final : public tray_backend {
  public:
    [[nodiscard]] static result<std::unique_ptr<gtk_tray>> create(tray_spec description,
                                                                  tray_events events);
    ~gtk_tray() override;

    gtk_tray(gtk_tray const&) = delete;
    gtk_tray& operator=(gtk_tray const&) = delete;

    void remove() override;

  private:
    gtk_tray(tray_spec description, tray_events events);
    result<void> build();
    void deliver(GdkEventButton const* event);
    void open_menu(GdkEventButton const* event);

    static gboolean on_button_press(GtkStatusIcon* icon, GdkEventButton* event, gpointer self);
    static gboolean on_button_release(GtkStatusIcon* icon, GdkEventButton* event, gpointer self);
    static void on_menu_item(GtkMenuItem* item, gpointer self);

    tray_spec m_spec;
    tray_events m_events;
    GtkStatusIcon* m_icon = nullptr;
    GtkWidget* m_menu = nullptr;
    // Expires with the object: an event handler may remove and drop the tray while it runs.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

} // namespace shell::gtk
