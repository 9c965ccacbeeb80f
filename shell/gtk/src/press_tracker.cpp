/*
 * Keeps the latest unreleased primary press for a drag move and derives the button state that a
 * matching release carries.
 */
#include <shell/gtk/press_tracker.hpp>

namespace shell::gtk {

unsigned release_state(pointer_press const& press) {
    // The core protocol's Button1Mask is bit 8, and buttons 2 to 5 follow it.
    constexpr unsigned first_button_bit = 8;
    // Only buttons 1 to 5 have a mask bit; button 3, for example, sets bit 10.
    if (press.button < 1 || press.button > 5)
        return press.state;
    return press.state | (1u << (first_button_bit + press.button - 1));
}

void press_tracker::pressed(pointer_press press) {
    if (press.button == primary_button)
        m_held = press;
}

void press_tracker::released(unsigned button) {
    if (button == primary_button)
        m_held.reset();
}

// The press is handed over once; later calls get nothing until the next press.
std::optional<pointer_press> press_tracker::take_for_move() {
    auto press = m_held;
    m_held.reset();
    return press;
}

} // namespace shell::gtk
