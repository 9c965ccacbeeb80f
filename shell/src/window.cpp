/*
 * Lets any thread drive a widget window whose backend belongs to the event loop thread. Each
 * method hands a lambda to run_action or run_query. On the loop thread, either helper calls the
 * backend directly; from any other thread it posts the work. Actions return without waiting, while
 * queries block on a promise until the loop answers. The shared slot holds the loop, the label and
 * the backend, and an empty backend counts as a closed window, checked both before the call and
 * inside each posted task.
 */
#include <shell/window.hpp>

#include <shell/backend.hpp>

#include <future>

namespace shell {

namespace {

error window_gone() {
    return error("the window has been closed");
}
error loop_gone() {
    return error("the event loop is not running");
}

// Runs an action on the loop thread: at once when already there, else posted without waiting.
template <typename Action>
result<void> run_action(std::shared_ptr<detail::window_slot> const& slot, Action action) {
    // The thread is checked first because a loop thread that waited on its own queue would never
    // be served.
    if (slot->loop->is_loop_thread()) {
        if (!slot->backend)
            return window_gone();
        return action(*slot->backend);
    }
    // The slot is captured by value, so it outlives this call. An error from the posted action is
    // dropped, so a caller off the loop thread learns only whether posting succeeded.
    auto posted = slot->loop->post([slot, action = std::move(action)]() mutable {
        if (slot->backend)
            (void)action(*slot->backend);
    });
    // A false result from post means the loop no longer accepts tasks.
    if (!posted)
        return loop_gone();
    return ok();
}

// Runs a query on the loop thread and waits for its answer when called from elsewhere.
template <typename T, typename Query>
result<T> run_query(std::shared_ptr<detail::window_slot> const& slot, Query query) {
    if (slot->loop->is_loop_thread()) {
        if (!slot->backend)
            return window_gone();
        return query(*slot->backend);
    }
    // The promise is shared so that the posted task owns it too. Each branch of the task sets it
    // once.
    auto promise = std::make_shared<std::promise<result<T>>>();
    auto answer = promise->get_future();
    auto posted = slot->loop->post([slot, promise, query = std::move(query)]() mutable {
        if (!slot->backend)
            promise->set_value(window_gone());
        else
            promise->set_value(query(*slot->backend));
    });
    if (!posted)
        return loop_gone();
    try {
        // Blocks this thread until the loop has run the task.
        return answer.get();
    } catch (std::future_error const&) {
        // The loop ended with the request still queued.
        return error("the event loop did not answer");
    }
}

} // namespace

std::string const& widget_window::label() const {
    return m_slot->label;
}

// Setters go through run_action, so a caller off the loop thread gets ok() as soon as the task is
// queued, not once the change is made.
result<void> widget_window::set_logical_size(logical_size size) const {
    return run_action(m_slot,
                      [size](window_backend& window) { return window.set_logical_size(size); });
}

result<void> widget_window::set_logical_position(logical_position position) const {
    return run_action(m_slot, [position](window_backend& window) {
        return window.set_logical_position(position);
    });
}

result<void> widget_window::show_window() const {
    return run_action(m_slot, [](window_backend& window) { return window.show(); });
}

result<void> widget_window::hide_window() const {
    return run_action(m_slot, [](window_backend& window) { return window.hide(); });
}

result<void> widget_window::focus_window() const {
    return run_action(m_slot, [](window_backend& window) { return window.focus(); });
}

result<void> widget_window::set_topmost(bool topmost) const {
    return run_action(m_slot,
                      [topmost](window_backend& window) { return window.set_topmost(topmost); });
}

result<void> widget_window::begin_drag_move() const {
    return run_action(m_slot, [](window_backend& window) { return window.begin_drag_move(); });
}

// Queries go through run_query, so a caller off the loop thread waits for the loop's answer.
result<bool> widget_window::is_window_visible() const {
    return run_query<bool>(m_slot, [](window_backend& window) { return window.is_visible(); });
}

result<physical_size> widget_window::outer_physical_size() const {
    return run_query<physical_size>(
        m_slot, [](window_backend& window) { return window.outer_physical_size(); });
}

result<double> widget_window::window_scale_factor() const {
    return run_query<double>(m_slot, [](window_backend& window) { return window.scale_factor(); });
}

result<std::optional<monitor_info>> widget_window::primary_monitor_info() const {
    return run_query<std::optional<monitor_info>>(
        m_slot, [](window_backend& window) { return window.primary_monitor(); });
}

result<void> widget_window::request_close() const {
    // Always posted, also on the loop thread: the caller (a command's reply, say) finishes first.
    auto slot = m_slot;
    // The task checks the backend itself because the window may close between posting and running.
    if (!slot->loop->post([slot] {
            if (slot->backend)
                slot->backend->close();
        }))
        return loop_gone();
    return ok();
}

} // namespace shell
