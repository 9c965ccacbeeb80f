#include "gtk_event_loop.hpp"

#include <gtk/gtk.h>

#include <fmt/format.h>

#include <cstdlib>

namespace shell::gtk {

namespace {

std::atomic<bool> g_gtk_ready{false};
std::thread::id g_gtk_thread;

} // namespace

bool on_gtk_thread() {
    return g_gtk_ready.load() && std::this_thread::get_id() == g_gtk_thread;
}

void run_on_gtk_thread(std::function<void()> work) {
    if (on_gtk_thread()) {
        work();
        return;
    }
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(work)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

result<std::unique_ptr<gtk_event_loop>> gtk_event_loop::create() {
    // Window placement, stacking and the notification-area icon are X11 protocols; a Wayland
    // session runs the shell through its X server.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) {
        auto const* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0')
            return error("cannot open the X display: DISPLAY is not set");
        return error(
            fmt::format("cannot open the X display \"{}\": the display is unreachable", display));
    }
    g_gtk_thread = std::this_thread::get_id();
    g_gtk_ready = true;
    return std::unique_ptr<gtk_event_loop>(new gtk_event_loop());
}

gtk_event_loop::gtk_event_loop()
    : m_thread(std::this_thread::get_id()), m_loop(g_main_loop_new(nullptr, FALSE)) {}

gtk_event_loop::~gtk_event_loop() {
    if (m_dispatch_source != 0)
        g_source_remove(m_dispatch_source);
    g_main_loop_unref(m_loop);
}

bool gtk_event_loop::is_loop_thread() const {
    std::lock_guard lock(m_mutex);
    return !m_ended && std::this_thread::get_id() == m_thread;
}

bool gtk_event_loop::post(std::function<void()> work) {
    std::lock_guard lock(m_mutex);
    if (m_ended)
        return false;
    m_queue.push_back(std::move(work));
    if (m_dispatch_source == 0)
        m_dispatch_source =
            g_idle_add_full(G_PRIORITY_DEFAULT, &gtk_event_loop::dispatch_posted, this, nullptr);
    return true;
}

gboolean gtk_event_loop::dispatch_posted(gpointer data) {
    auto* self = static_cast<gtk_event_loop*>(data);
    // Only what was queued before this turn runs now; work posted by that work waits for the
    // next turn, so input and redraws are never starved.
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(self->m_mutex);
        batch.swap(self->m_queue);
        self->m_dispatch_source = 0;
        if (self->m_ended)
            return G_SOURCE_REMOVE;
    }
    for (auto& work : batch) {
        if (self->m_quit_requested)
            break;
        work();
    }
    return G_SOURCE_REMOVE;
}

int gtk_event_loop::run(std::function<void()> on_ready) {
    if (on_ready)
        g_idle_add_full(
            G_PRIORITY_HIGH,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            new std::function<void()>(std::move(on_ready)),
            [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    if (!m_quit_requested)
        g_main_loop_run(m_loop);
    settle_web_processes();
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
        dropped.swap(m_queue);
    }
    // Dropping the queued work breaks the promises of callers still waiting for an answer.
    dropped.clear();
    return m_status.value_or(0);
}

void gtk_event_loop::settle_web_processes() {
    // The web views' storage is written by WebKit's own processes a moment after the page
    // changes it; they end with this process. A short grace period, with the loop still turning,
    // keeps a setting changed just before quitting from being lost.
    auto const deadline = g_get_monotonic_time() + settle_time_microseconds;
    while (g_get_monotonic_time() < deadline) {
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(10 * 1000);
    }
}

void gtk_event_loop::quit(int status) {
    if (!m_status)
        m_status = status;
    m_quit_requested = true;
    g_main_loop_quit(m_loop);
}

} // namespace shell::gtk
