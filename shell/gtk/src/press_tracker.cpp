#include <shell/gtk/press_tracker.hpp>

namespace shell::gtk {

void press_tracker::pressed(pointer_press press) {
    if (press.button == primary_button)
        m_held = press;
}

void press_tracker::released(unsigned button) {
    if (button == primary_button)
        m_held.reset();
}

std::optional<pointer_press> press_tracker::take_for_move() {
    auto press = m_held;
    m_held.reset();
    return press;
}

} // namespace shell::gtk
