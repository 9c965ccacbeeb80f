#include "gtk_window.hpp"

#include "icon_pixbuf.hpp"
#include "web_view.hpp"

#include <shell/gtk/web_origin.hpp>
#include <shell/process.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace shell::gtk {

result<std::unique_ptr<gtk_window>> gtk_window::create(window_settings const& settings,
                                                       webview_setup setup, window_events events) {
    std::unique_ptr<gtk_window> window(new gtk_window(settings.label, std::move(events)));
    TRY(window->build(settings, setup));
    return window;
}

gtk_window::gtk_window(std::string label, window_events events)
    : m_label(std::move(label)), m_events(std::move(events)) {}

gtk_window::~gtk_window() {
    if (m_content != nullptr) {
        g_signal_handlers_disconnect_by_data(m_content, this);
        g_object_unref(m_content);
    }
    if (m_window != nullptr) {
        // Dropped by the shell while the window still exists: it goes without a report.
        g_signal_handlers_disconnect_by_data(m_window, this);
        if (m_web_view != nullptr)
            g_signal_handlers_disconnect_by_data(m_web_view, this);
        gtk_widget_destroy(m_window);
    }
    if (m_context != nullptr)
        g_object_unref(m_context);
}

result<void> gtk_window::build(window_settings const& settings, webview_setup const& setup) {
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    auto* window = GTK_WINDOW(m_window);
    gtk_window_set_title(window, settings.title.c_str());
    gtk_window_set_decorated(window, settings.decorations ? TRUE : FALSE);
    gtk_window_set_skip_taskbar_hint(window, settings.skip_taskbar ? TRUE : FALSE);
    m_topmost = settings.always_on_top;
    gtk_window_set_keep_above(window, m_topmost ? TRUE : FALSE);
    // A GTK window marked not resizable never gets smaller than its natural size (200 x 200
    // when the content asks for none) nor than its default size; a fixed size is kept with
    // equal minimum and maximum hints instead, which the window manager honours just the same.
    m_fixed_size = !settings.resizable;
    gtk_window_set_resizable(window, TRUE);
    gtk_window_set_focus_on_map(window, settings.focus ? TRUE : FALSE);
    gtk_window_set_accept_focus(window, settings.focusable ? TRUE : FALSE);
    if (setup.window_icon) {
        auto icon = pixbuf_from_rgba(setup.window_icon->rgba, setup.window_icon->width,
                                     setup.window_icon->height);
        if (icon.is_error())
            return error(fmt::format("the window icon is unusable: {}", icon.get_error().text()));
        gtk_window_set_icon(window, icon.value());
        g_object_unref(icon.value());
    }
    if (settings.transparent) {
        // Without a compositing manager the visual still has alpha; the corners then show black
        // instead of the desktop, as on any uncomposited X screen.
        if (auto* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(m_window)))
            gtk_widget_set_visual(m_window, visual);
        gtk_widget_set_app_paintable(m_window, TRUE);
    }

    if (settings.x && settings.y) {
        auto const point = to_application_point({*settings.x, *settings.y}, scale());
        gtk_window_move(window, point.x, point.y);
    } else if (settings.center) {
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    }

    m_context = create_web_context(setup);
    m_content = create_content_manager(setup);
    auto* web_settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(web_settings, FALSE);
    webkit_settings_set_enable_javascript(web_settings,
                                          settings.javascript_disabled ? FALSE : TRUE);
    if (settings.user_agent)
        webkit_settings_set_user_agent(web_settings, settings.user_agent->c_str());
    m_web_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context,
                                              "user-content-manager", m_content, "settings",
                                              web_settings, nullptr));
    g_object_unref(web_settings);
    if (settings.transparent || settings.background_color) {
        auto const colour = settings.background_color.value_or(rgba_colour{});
        GdkRGBA background{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0,
                           settings.transparent ? colour.alpha / 255.0 : 1.0};
        webkit_web_view_set_background_color(m_web_view, &background);
    }

    g_signal_connect(m_window, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(m_window, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(m_web_view, "button-press-event", G_CALLBACK(on_button_press), this);
    g_signal_connect(m_web_view, "button-release-event", G_CALLBACK(on_button_release), this);
    g_signal_connect(m_web_view, "context-menu", G_CALLBACK(on_context_menu), this);
    g_signal_connect(m_web_view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(m_content, "script-message-with-reply-received::shell_ipc",
                     G_CALLBACK(on_page_message), this);

    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_web_view));
    apply_size(to_application_size({settings.width, settings.height}, scale()));
    auto const start_page = start_page_uri(settings.url);
    m_page_origin = origin_of_uri(start_page);
    webkit_web_view_load_uri(m_web_view, start_page.c_str());
    gtk_widget_show(GTK_WIDGET(m_web_view));
    if (settings.visible) {
        gtk_widget_show(m_window);
        if (settings.focus)
            gtk_window_present(window);
    }
    return ok();
}

int gtk_window::scale() const {
    return std::max(gtk_widget_get_scale_factor(m_window), 1);
}

void gtk_window::apply_size(application_size size) {
    m_size = size;
    m_pending_size = size;
    if (m_fixed_size) {
        GdkGeometry hints{};
        hints.min_width = hints.max_width = size.width;
        hints.min_height = hints.max_height = size.height;
        gtk_window_set_geometry_hints(
            GTK_WINDOW(m_window), nullptr, &hints,
            static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    }
    gtk_window_set_default_size(GTK_WINDOW(m_window), size.width, size.height);
    if (!gtk_widget_get_realized(m_window))
        return;
    // A window manager keeps a window that grows past the screen's edge on the screen by moving
    // it, and leaves it there when it shrinks again. The card keeps its top-left corner: where it
    // was before the first of a run of resizes. Moves from here on are the resize's.
    m_user_moving = false;
    if (!m_anchor && gtk_widget_get_visible(m_window))
        m_anchor = client_origin();
    gtk_window_resize(GTK_WINDOW(m_window), size.width, size.height);
}

result<void> gtk_window::set_logical_size(logical_size size) {
    TRY(alive());
    apply_size(to_application_size(size, scale()));
    return ok();
}

result<void> gtk_window::set_logical_position(logical_position position) {
    TRY(alive());
    auto const point = to_application_point(position, scale());
    if (m_hidden_at)
        m_hidden_at = point;
    // The program's own move gives the card the place it keeps through later resizes.
    m_user_moving = false;
    if (m_anchor) {
        auto const offset = frame_offset();
        m_anchor = application_point{point.x + offset.x, point.y + offset.y};
    }
    gtk_window_move(GTK_WINDOW(m_window), point.x, point.y);
    return ok();
}

result<void> gtk_window::show() {
    TRY(alive());
    if (gtk_widget_get_visible(m_window))
        return ok();
    // A window manager places a re-mapped window anew; it comes back where it was hidden.
    if (m_hidden_at)
        gtk_window_move(GTK_WINDOW(m_window), m_hidden_at->x, m_hidden_at->y);
    m_hidden_at.reset();
    gtk_window_set_keep_above(GTK_WINDOW(m_window), m_topmost ? TRUE : FALSE);
    gtk_widget_show(m_window);
    return ok();
}

result<void> gtk_window::hide() {
    TRY(alive());
    if (!gtk_widget_get_visible(m_window))
        return ok();
    application_point where;
    gtk_window_get_position(GTK_WINDOW(m_window), &where.x, &where.y);
    m_hidden_at = where;
    gtk_widget_hide(m_window);
    return ok();
}

result<void> gtk_window::focus() {
    TRY(alive());
    if (gtk_widget_get_visible(m_window))
        gtk_window_present(GTK_WINDOW(m_window));
    return ok();
}

result<bool> gtk_window::is_visible() {
    TRY(alive());
    return gtk_widget_get_visible(m_window) == TRUE;
}

application_point gtk_window::client_origin() const {
    application_point origin;
    if (auto* native = gtk_widget_get_window(m_window); native != nullptr)
        gdk_window_get_origin(native, &origin.x, &origin.y);
    return origin;
}

application_point gtk_window::frame_offset() const {
    // Configure events and the anchor place the client area; a move places the frame around it.
    auto* native = gtk_widget_get_window(m_window);
    if (native == nullptr)
        return {};
    GdkRectangle frame{};
    gdk_window_get_frame_extents(native, &frame);
    auto const origin = client_origin();
    return {origin.x - frame.x, origin.y - frame.y};
}

bool gtk_window::fits_on_screen(application_point corner, application_size size) const {
    auto* root = gdk_screen_get_root_window(gtk_widget_get_screen(m_window));
    return corner.x >= 0 && corner.y >= 0 &&
           static_cast<long>(corner.x) + size.width <= gdk_window_get_width(root) &&
           static_cast<long>(corner.y) + size.height <= gdk_window_get_height(root);
}

result<physical_size> gtk_window::outer_physical_size() {
    TRY(alive());
    auto outer = m_size;
    // A decorated window's frame adds to the size the program set. An undecorated one has no
    // frame to add: while a resize is on its way the frame and the window report different
    // sizes, and their difference would be taken for a frame.
    auto* native = gtk_widget_get_window(m_window);
    if (native != nullptr && gtk_window_get_decorated(GTK_WINDOW(m_window))) {
        GdkRectangle frame{};
        gdk_window_get_frame_extents(native, &frame);
        auto const width = gdk_window_get_width(native);
        auto const height = gdk_window_get_height(native);
        if (frame.width >= width && frame.height >= height) {
            outer.width += frame.width - width;
            outer.height += frame.height - height;
        }
    }
    return to_device_size(outer, scale());
}

result<double> gtk_window::scale_factor() {
    TRY(alive());
    return static_cast<double>(scale());
}

result<void> gtk_window::alive() const {
    if (m_window == nullptr)
        return error("the window has been closed");
    return ok();
}

result<std::optional<monitor_info>> gtk_window::primary_monitor() {
    TRY(alive());
    auto* display = gtk_widget_get_display(m_window);
    // The X primary output can sit anywhere on the desktop; the card belongs on the monitor at
    // the desktop's origin.
    std::vector<physical_rect> areas;
    std::optional<std::size_t> system_primary;
    auto const count = std::max(gdk_display_get_n_monitors(display), 0);
    for (int index = 0; index < count; ++index) {
        auto* candidate = gdk_display_get_monitor(display, index);
        GdkRectangle area{};
        gdk_monitor_get_geometry(candidate, &area);
        if (gdk_monitor_is_primary(candidate) && !system_primary)
            system_primary = areas.size();
        areas.push_back({{area.x, area.y},
                         {static_cast<std::uint32_t>(std::max(area.width, 0)),
                          static_cast<std::uint32_t>(std::max(area.height, 0))}});
    }
    auto const chosen = desktop_origin_monitor(areas, system_primary);
    if (!chosen)
        return std::optional<monitor_info>();
    auto* monitor = gdk_display_get_monitor(display, static_cast<int>(*chosen));
    auto const monitor_scale = std::max(gdk_monitor_get_scale_factor(monitor), 1);
    GdkRectangle geometry{};
    GdkRectangle work_area{};
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work_area);
    monitor_info info;
    if (auto const* model = gdk_monitor_get_model(monitor))
        info.name = model;
    info.size = to_device_size({geometry.width, geometry.height}, monitor_scale);
    info.position = to_device_position({geometry.x, geometry.y}, monitor_scale);
    info.work_area = {to_device_position({work_area.x, work_area.y}, monitor_scale),
                      to_device_size({work_area.width, work_area.height}, monitor_scale)};
    info.scale_factor = monitor_scale;
    return std::optional<monitor_info>(info);
}

result<void> gtk_window::set_topmost(bool topmost) {
    TRY(alive());
    m_topmost = topmost;
    gtk_window_set_keep_above(GTK_WINDOW(m_window), topmost ? TRUE : FALSE);
    return ok();
}

result<void> gtk_window::begin_drag_move() {
    TRY(alive());
    auto const press = m_press.take_for_move();
    if (!press || !gtk_widget_get_visible(m_window))
        return ok();
    gtk_window_begin_move_drag(GTK_WINDOW(m_window), static_cast<gint>(press->button),
                               static_cast<gint>(std::lround(press->root_x)),
                               static_cast<gint>(std::lround(press->root_y)), press->time);
    // Whatever the window manager's move does to the card until the next press is the user's.
    m_user_moving = true;
    release_held_press(*press);
    return ok();
}

void gtk_window::release_held_press(pointer_press const& press) {
    // The window manager takes the pointer, and with it the release that ends the move; without
    // a release of its own the page would count the button as held, and its next press would
    // start no pointer events, so every second drag would do nothing.
    auto* target = gtk_widget_get_window(GTK_WIDGET(m_web_view));
    if (target == nullptr)
        return;
    auto* event = gdk_event_new(GDK_BUTTON_RELEASE);
    auto& release = event->button;
    release.window = GDK_WINDOW(g_object_ref(target));
    release.send_event = TRUE;
    release.time = press.time;
    gint origin_x = 0;
    gint origin_y = 0;
    gdk_window_get_origin(target, &origin_x, &origin_y);
    release.x = press.root_x - origin_x;
    release.y = press.root_y - origin_y;
    release.x_root = press.root_x;
    release.y_root = press.root_y;
    release.button = press.button;
    static_assert(GDK_BUTTON1_MASK == 1u << 8 && GDK_BUTTON5_MASK == 1u << 12);
    release.state = release_state(press);
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(
                                    gtk_widget_get_display(m_window))));
    gtk_widget_event(GTK_WIDGET(m_web_view), event);
    gdk_event_free(event);
}

void gtk_window::close() {
    if (m_window != nullptr)
        gtk_window_close(GTK_WINDOW(m_window));
}

void gtk_window::on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<gtk_window*>(data);
    g_signal_handlers_disconnect_by_data(self->m_window, self);
    g_signal_handlers_disconnect_by_data(self->m_web_view, self);
    self->m_window = nullptr;
    self->m_web_view = nullptr;
    // The shell drops this object from inside the report, so nothing of it is touched after.
    auto const report = self->m_events.destroyed;
    auto const label = self->m_label;
    if (report)
        report(label);
}

gboolean gtk_window::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    auto* self = static_cast<gtk_window*>(data);
    application_size const settled{event->width, event->height};
    application_point const placed{event->x, event->y};
    bool const moved = self->m_placed && *self->m_placed != placed;
    // A drag is the user's at any size: where it leaves the card is the card's place.
    if (moved && self->m_user_moving)
        self->m_anchor.reset();
    // Configure events for older sizes may still be on their way; the asked-for size stands
    // until the window manager has answered it.
    bool const answered = self->m_pending_size && *self->m_pending_size == settled;
    if (!self->m_pending_size || answered) {
        // Another move while no resize of ours is waiting for its answer is the user's too (a
        // keyboard move, one the window manager started itself). While the card does not fit
        // below its place, moves are the window manager keeping it on the screen, which may
        // come after the answer to the resize.
        if (!self->m_pending_size && moved &&
            (!self->m_anchor || self->fits_on_screen(*self->m_anchor, settled)))
            self->m_anchor.reset();
        self->m_pending_size.reset();
        self->m_size = settled;
    }
    self->m_placed = placed;
    // Moved back only once the new size is in place and fits below the anchor: the window
    // manager pushes a window that does not fit up again.
    if (answered && self->m_anchor && *self->m_anchor != placed &&
        self->fits_on_screen(*self->m_anchor, settled)) {
        auto const offset = self->frame_offset();
        gtk_window_move(GTK_WINDOW(self->m_window), self->m_anchor->x - offset.x,
                        self->m_anchor->y - offset.y);
    }
    return FALSE;
}

gboolean gtk_window::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<gtk_window*>(data);
    if (event->type == GDK_BUTTON_PRESS) {
        // The window manager's move has ended by the time a press reaches the page again.
        self->m_user_moving = false;
        self->m_press.pressed(
            {event->button, event->x_root, event->y_root, event->time, event->state});
    }
    return FALSE;
}

gboolean gtk_window::on_button_release(GtkWidget*, GdkEventButton* event, gpointer data) {
    static_cast<gtk_window*>(data)->m_press.released(event->button);
    return FALSE;
}

gboolean gtk_window::on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                     WebKitHitTestResult*, gpointer) {
    return TRUE;
}

gboolean gtk_window::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<gtk_window*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // The shell opens no windows for its pages; a link that asks for one goes nowhere.
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    auto const* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string_view const target = uri != nullptr ? uri : "";
    if (is_navigation_allowed(target, self->m_page_origin))
        return FALSE;
    webkit_policy_decision_ignore(decision);
    (void)print_error_line(fmt::format("shell: refused a navigation to {}", target));
    return TRUE;
}

gboolean gtk_window::on_page_message(WebKitUserContentManager*, JSCValue* message,
                                     WebKitScriptMessageReply* reply, gpointer data) {
    auto* self = static_cast<gtk_window*>(data);
    // Messages carry no origin and may come from any frame; the document's origin is the web
    // view's own address.
    auto const* uri =
        self->m_web_view != nullptr ? webkit_web_view_get_uri(self->m_web_view) : nullptr;
    page_message received{message_text(message), origin_of_uri(uri != nullptr ? uri : ""),
                          make_reply_function(reply, message)};
    if (self->m_events.page_message_received)
        self->m_events.page_message_received(self->m_label, std::move(received));
    return TRUE;
}

} // namespace shell::gtk
