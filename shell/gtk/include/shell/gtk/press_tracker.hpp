#pragma once

#include <cstdint>
#include <optional>

namespace shell::gtk {

// The primary-button press that a window move can start from. A window manager's move needs the
// press that began it; the page asks for the move a little after the press, and after a quick
// click the release has already come, so a move must only start while the press is still held.
struct pointer_press {
    unsigned button = 0;
    double root_x = 0;
    double root_y = 0;
    std::uint32_t time = 0;
    // The buttons and modifiers held just before the press, as X reports them.
    unsigned state = 0;
    friend bool operator==(pointer_press const&, pointer_press const&) = default;
};

// The state that the release of a press reports: the press's own, with its button still held (X
// reports the state from before the event). Buttons past the fifth have no bit of their own.
[[nodiscard]] unsigned release_state(pointer_press const& press);

class press_tracker {
  public:
    static constexpr unsigned primary_button = 1;

    void pressed(pointer_press press);
    void released(unsigned button);
    // The held press, which is used up: one press starts at most one move, and the release that
    // ends the move goes to the window manager, not to us.
    [[nodiscard]] std::optional<pointer_press> take_for_move();

  private:
    std::optional<pointer_press> m_held;
};

} // namespace shell::gtk
