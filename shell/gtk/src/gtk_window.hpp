#pragma once

#include <shell/backend.hpp>
#include <shell/gtk/application_pixels.hpp>
#include <shell/gtk/press_tracker.hpp>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

namespace shell::gtk {

// One top-level GTK window holding one web view. Everything here runs on the GTK thread.
class gtk_window final : public window_backend {
  public:
    [[nodiscard]] static result<std::unique_ptr<gtk_window>>
    create(window_settings const& settings, webview_setup setup, window_events events);
    ~gtk_window() override;

    gtk_window(gtk_window const&) = delete;
    gtk_window& operator=(gtk_window const&) = delete;

    [[nodiscard]] std::string const& label() const override { return m_label; }
    result<void> set_logical_size(logical_size size) override;
    result<void> set_logical_position(logical_position position) override;
    result<void> show() override;
    result<void> hide() override;
    result<void> focus() override;
    result<bool> is_visible() override;
    result<physical_size> outer_physical_size() override;
    result<double> scale_factor() override;
    result<std::optional<monitor_info>> primary_monitor() override;
    result<void> set_topmost(bool topmost) override;
    result<void> begin_drag_move() override;
    void close() override;

  private:
    gtk_window(std::string label, window_events events);

    [[nodiscard]] int scale() const;
    [[nodiscard]] result<void> alive() const;
    void apply_size(application_size size);
    void release_held_press(pointer_press const& press);
    [[nodiscard]] application_point client_origin() const;
    [[nodiscard]] application_point frame_offset() const;
    [[nodiscard]] bool fits_on_screen(application_point corner, application_size size) const;
    result<void> build(window_settings const& settings, webview_setup const& setup);

    static void on_destroy(GtkWidget* widget, gpointer self);
    static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
    static gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer self);
    static gboolean on_button_release(GtkWidget* widget, GdkEventButton* event, gpointer self);
    static gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* event,
                                    WebKitHitTestResult* hit, gpointer self);
    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    static gboolean on_page_message(WebKitUserContentManager* manager, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer self);

    std::string m_label;
    // The origin of the start page, the only one the window's frames may go to.
    std::string m_page_origin;
    window_events m_events;
    GtkWidget* m_window = nullptr;
    WebKitWebView* m_web_view = nullptr;
    WebKitWebContext* m_context = nullptr;
    WebKitUserContentManager* m_content = nullptr;
    press_tracker m_press;
    // The size last asked for, or the one the window manager settled on: the page reads the
    // width right after it has set it, before the window manager has answered.
    application_size m_size;
    std::optional<application_size> m_pending_size;
    std::optional<application_point> m_hidden_at;
    // Where the card's client area belongs while its own resizes go on, and where the last
    // configure event put it, both in root coordinates.
    std::optional<application_point> m_anchor;
    std::optional<application_point> m_placed;
    // A move begun from the page's drag is going on, or has just ended.
    bool m_user_moving = false;
    bool m_topmost = false;
    bool m_fixed_size = false;
};

} // namespace shell::gtk
