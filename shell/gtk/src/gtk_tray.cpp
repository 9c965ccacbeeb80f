/*
 * Builds a GTK status icon and its popup menu from a tray spec, then turns the icon's button
 * presses and releases and the menu's activations into tray events. create makes the object and
 * then calls build, which makes the icon and the id-tagged menu items and connects signals that
 * carry this object as their data. remove takes these apart: it disconnects every handler before
 * it drops the widgets, and the destructor calls it. A release is delivered first, and the menu
 * opens only if the tray survived that delivery.
 */
#include "gtk_tray.hpp"

#include "icon_pixbuf.hpp"

#include <algorithm>
#include <string>

namespace shell::gtk {

namespace {

// Each menu item keeps its own copy of its entry id under this key, freed with the item through
// g_free.
constexpr char const* menu_id_key = "shell-menu-id";

// Buttons beyond 3 (8 and 9 on many mice, for instance) map to nothing, and deliver drops their
// events.
std::optional<mouse_button> button_of(guint button) {
    switch (button) {
    case 1:
        return mouse_button::left;
    case 2:
        return mouse_button::middle;
    case 3:
        return mouse_button::right;
    default:
        return std::nullopt;
    }
}

} // namespace

result<std::unique_ptr<gtk_tray>> gtk_tray::create(tray_spec description, tray_events events) {
    std::unique_ptr<gtk_tray> tray(new gtk_tray(std::move(description), std::move(events)));
    // When build fails, the unique_ptr destroys the partly built tray, and its remove releases
    // whatever was made so far.
    TRY(tray->build());
    return tray;
}

gtk_tray::gtk_tray(tray_spec description, tray_events events)
    : m_spec(std::move(description)), m_events(std::move(events)) {}

gtk_tray::~gtk_tray() {
    remove();
}

result<void> gtk_tray::build() {
    auto pixbuf = TRY(pixbuf_from_rgba(m_spec.icon_rgba, m_spec.icon_width, m_spec.icon_height));
    // Shown as it is made and then left alone: naming a shown icon (which unrealizes and remaps
    // it) or hiding and showing it while the tray host embeds it makes GDK fail its check of the
    // icon window's frozen updates, a critical warning on most starts.
    m_icon = gtk_status_icon_new_from_pixbuf(pixbuf);
    // The icon takes its own reference to the pixbuf, so ours is released here.
    g_object_unref(pixbuf);
    if (m_spec.tooltip) {
        gtk_status_icon_set_title(m_icon, m_spec.tooltip->c_str());
        gtk_status_icon_set_tooltip_text(m_icon, m_spec.tooltip->c_str());
    }

    m_menu = gtk_menu_new();
    // Sinking the floating reference gives the tray ownership of the menu; remove destroys it and
    // then drops this reference.
    g_object_ref_sink(m_menu);
    for (auto const& entry : m_spec.menu) {
        auto* item = gtk_menu_item_new_with_label(entry.text.c_str());
        gtk_widget_set_sensitive(item, entry.enabled ? TRUE : FALSE);
        g_object_set_data_full(G_OBJECT(item), menu_id_key, g_strdup(entry.id.c_str()), g_free);
        // The tray is the handler's data; remove later finds and disconnects the handler by that
        // same pointer.
        g_signal_connect(item, "activate", G_CALLBACK(on_menu_item), this);
        gtk_menu_shell_append(GTK_MENU_SHELL(m_menu), item);
        gtk_widget_show(item);
    }

    g_signal_connect(m_icon, "button-press-event", G_CALLBACK(on_button_press), this);
    g_signal_connect(m_icon, "button-release-event", G_CALLBACK(on_button_release), this);
    return ok();
}

void gtk_tray::remove() {
    if (m_menu != nullptr) {
        gtk_menu_popdown(GTK_MENU(m_menu));
        // Activate handlers come off before the menu is destroyed, so a removed tray never sees
        // on_menu_item.
        gtk_container_foreach(
            GTK_CONTAINER(m_menu),
            [](GtkWidget* item, gpointer self) {
                g_signal_handlers_disconnect_by_data(item, self);
            },
            this);
        gtk_widget_destroy(m_menu);
        g_object_unref(m_menu);
        m_menu = nullptr;
    }
    if (m_icon != nullptr) {
        g_signal_handlers_disconnect_by_data(m_icon, this);
        gtk_status_icon_set_visible(m_icon, FALSE);
        g_object_unref(m_icon);
        m_icon = nullptr;
    }
}

void gtk_tray::deliver(GdkEventButton const* event) {
    auto const button = button_of(event->button);
    if (!button || !m_events.icon_event)
        return;
    tray_icon_event delivered;
    delivered.id = m_spec.id;
    delivered.button = button;
    // A double click arrives as two GDK_BUTTON_PRESS events followed by GDK_2BUTTON_PRESS; the
    // double click carries no button state. Triple presses fall to default and deliver nothing.
    switch (event->type) {
    case GDK_BUTTON_PRESS:
        delivered.kind = tray_icon_event::kind::click;
        delivered.button_state = mouse_button_state::down;
        break;
    case GDK_BUTTON_RELEASE:
        delivered.kind = tray_icon_event::kind::click;
        delivered.button_state = mouse_button_state::up;
        break;
    case GDK_2BUTTON_PRESS:
        delivered.kind = tray_icon_event::kind::double_click;
        break;
    default:
        return;
    }
    // Pointer and icon in device pixels, as the rest of the shell reports them.
    auto const scale = event->window != nullptr ? gdk_window_get_scale_factor(event->window) : 1;
    // Example: x_root 100 on a window with scale 2 reports x as 200.
    delivered.x = event->x_root * scale;
    delivered.y = event->y_root * scale;
    GdkRectangle area{};
    if (gtk_status_icon_get_geometry(m_icon, nullptr, &area, nullptr))
        delivered.rect =
            physical_rect{{area.x * scale, area.y * scale},
                          {static_cast<std::uint32_t>(std::max(area.width, 0) * scale),
                           static_cast<std::uint32_t>(std::max(area.height, 0) * scale)}};
    m_events.icon_event(std::move(delivered));
}

void gtk_tray::open_menu(GdkEventButton const* event) {
    // With no entries the menu stays closed rather than popping up empty.
    if (m_menu == nullptr || m_spec.menu.empty())
        return;
    gtk_menu_popup_at_pointer(GTK_MENU(m_menu), reinterpret_cast<GdkEvent const*>(event));
}

gboolean gtk_tray::on_button_press(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
    static_cast<gtk_tray*>(data)->deliver(event);
    // Handled here, so the icon's own activate and popup-menu reactions never fire.
    return TRUE;
}

gboolean gtk_tray::on_button_release(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<gtk_tray*>(data);
    // The weak copy is taken before delivery. If the handler drops the tray, m_lifetime dies and
    // alive expires, so self is not touched again. The m_icon check covers a remove that left the
    // object alive.
    std::weak_ptr<int> const alive = self->m_lifetime;
    self->deliver(event);
    if (alive.expired() || self->m_icon == nullptr)
        return TRUE;
    // Button 3 always opens the menu on release; button 1 opens it only when menu_on_left_click is
    // set.
    if (event->button == 3 || (event->button == 1 && self->m_spec.menu_on_left_click))
        self->open_menu(event);
    return TRUE;
}

void gtk_tray::on_menu_item(GtkMenuItem* item, gpointer data) {
    auto* self = static_cast<gtk_tray*>(data);
    // The id is null for an item without the key, and is copied into a string before the callback
    // runs.
    auto const* id = static_cast<char const*>(g_object_get_data(G_OBJECT(item), menu_id_key));
    if (id != nullptr && self->m_events.menu_chosen)
        self->m_events.menu_chosen(std::string(id));
}

} // namespace shell::gtk
