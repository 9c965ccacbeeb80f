#pragma once

#include <shell/geometry.hpp>
#include <shell/result.hpp>

#include <memory>
#include <optional>
#include <string>

namespace shell {

class event_loop;
class window_backend;

namespace detail {
struct window_slot;
}

// A handle to one of the shell's windows. Usable from any thread: on the loop thread each
// operation is carried out at once; elsewhere actions are posted without waiting and queries
// block until the loop answers. request_close is always posted.
class widget_window {
  public:
    explicit widget_window(std::shared_ptr<detail::window_slot> slot) : m_slot(std::move(slot)) {}

    [[nodiscard]] std::string const& label() const;

    result<void> set_logical_size(logical_size size) const;
    result<void> set_logical_position(logical_position position) const;
    result<void> show_window() const;
    result<void> hide_window() const;
    result<void> focus_window() const;
    result<bool> is_window_visible() const;
    result<physical_size> outer_physical_size() const;
    result<double> window_scale_factor() const;
    result<std::optional<monitor_info>> primary_monitor_info() const;
    result<void> set_topmost(bool topmost) const;
    result<void> begin_drag_move() const;
    result<void> request_close() const;

  private:
    std::shared_ptr<detail::window_slot> m_slot;
};

namespace detail {

struct window_slot {
    std::string label;
    event_loop* loop = nullptr;
    // Touched on the loop thread only; empty once the window is destroyed.
    std::unique_ptr<window_backend> backend;
};

} // namespace detail

} // namespace shell
