/*
 * A single-thread work queue: run claims the calling thread, calls on_ready, then runs posted work
 * in order until quit sets a status. One mutex guards all state, and one condition variable wakes
 * the runner and anyone in wait_until_running. Once the loop has ended, post refuses work, so
 * callers can take a fallback path.
 */
#include <shell/memory_backend.hpp>

namespace shell::memory {

bool memory_loop::is_loop_thread() const {
    std::lock_guard lock(m_mutex);
    // False before run starts and after the loop ends, even on the thread that ran it.
    return m_running && m_thread == std::this_thread::get_id();
}

bool memory_loop::post(std::function<void()> work) {
    {
        std::lock_guard lock(m_mutex);
        if (m_ended)
            return false;
        m_queue.push_back(std::move(work));
    }
    m_changed.notify_all();
    return true;
}

int memory_loop::run(std::function<void()> on_ready) {
    {
        std::lock_guard lock(m_mutex);
        m_thread = std::this_thread::get_id();
        m_running = true;
    }
    m_changed.notify_all();
    if (on_ready)
        on_ready();
    while (true) {
        std::function<void()> next;
        {
            std::unique_lock lock(m_mutex);
            // The quit status is checked before the queue, so work still pending when quit is
            // called never runs.
            m_changed.wait(lock, [this] { return m_quit_status.has_value() || !m_queue.empty(); });
            if (m_quit_status) {
                m_ended = true;
                m_running = false;
                // Work still queued is dropped with the loop, as a real loop drops it at exit.
                m_queue.clear();
                break;
            }
            next = std::move(m_queue.front());
            m_queue.pop_front();
        }
        next();
    }
    m_changed.notify_all();
    std::lock_guard lock(m_mutex);
    return *m_quit_status;
}

void memory_loop::quit(int status) {
    {
        std::lock_guard lock(m_mutex);
        // The first quit wins; later statuses are ignored.
        if (!m_quit_status)
            m_quit_status = status;
    }
    m_changed.notify_all();
}

void memory_loop::wait_until_running() {
    std::unique_lock lock(m_mutex);
    // Also returns once the loop has ended, so a waiter is not left blocked after a short run.
    m_changed.wait(lock, [this] { return m_running || m_ended; });
}

} // namespace shell::memory
