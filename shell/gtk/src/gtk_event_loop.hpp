#pragma once

#include <shell/backend.hpp>

#include <glib.h>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace shell::gtk {

// The GTK main loop on the thread that initialised GTK. Posted work is kept in a queue of our own
// and drained from an idle source, so that work still queued when the loop ends can be dropped
// (releasing whatever a waiting caller holds) instead of lingering in GLib.
class gtk_event_loop final : public event_loop {
  public:
    // Opens the display; fails with a readable text when there is none.
    [[nodiscard]] static result<std::unique_ptr<gtk_event_loop>> create();
    ~gtk_event_loop() override;

    [[nodiscard]] bool is_loop_thread() const override;
    bool post(std::function<void()> work) override;
    int run(std::function<void()> on_ready) override;
    void quit(int status) override;

  private:
    gtk_event_loop();
    static gboolean dispatch_posted(gpointer self);
    void settle_web_processes();

    static constexpr gint64 settle_time_microseconds = 1'000'000;

    std::thread::id m_thread;
    GMainLoop* m_loop = nullptr;
    mutable std::mutex m_mutex;
    std::deque<std::function<void()>> m_queue;
    guint m_dispatch_source = 0;
    bool m_ended = false;
    std::atomic<bool> m_quit_requested{false};
    std::optional<int> m_status;
};

// True on the thread that initialised GTK, where every GTK object is made and used.
[[nodiscard]] bool on_gtk_thread();

// Runs work on the GTK thread: at once when already there, otherwise from the default main
// context on a later turn. For releasing GTK objects that other threads let go of.
void run_on_gtk_thread(std::function<void()> work);

} // namespace shell::gtk
