/*
 * Tests press_tracker, which keeps the latest button-1 press so that one window move can start
 * from it. Each press is handed out at most once, and a button-1 release drops it. The file also
 * tests release_state, which gives the modifier state that a release of a press reports.
 */
#include <shell/gtk/press_tracker.hpp>

#include <gtest/gtest.h>

namespace {

using shell::gtk::pointer_press;
using shell::gtk::press_tracker;
using shell::gtk::release_state;

// A button-1 press, the button these tests use to start a move.
pointer_press const primary{1, 120.5, 80, 4242};

// take_for_move hands out the held press and clears it.
TEST(press_tracker, a_held_primary_press_starts_one_move) {
    press_tracker tracker;
    tracker.pressed(primary);
    EXPECT_EQ(tracker.take_for_move(), primary);
    // The release of that press goes to the window manager's move, never to us.
    EXPECT_EQ(tracker.take_for_move(), std::nullopt);
}

TEST(press_tracker, no_move_after_the_release_of_a_quick_click) {
    press_tracker tracker;
    tracker.pressed(primary);
    tracker.released(1);
    EXPECT_EQ(tracker.take_for_move(), std::nullopt);
}

// A button-3 press is never held, and releases of buttons 3 and 2 leave a held button-1 press in
// place.
TEST(press_tracker, other_buttons_neither_start_nor_end_a_move) {
    press_tracker tracker;
    tracker.pressed({3, 10, 10, 1});
    EXPECT_EQ(tracker.take_for_move(), std::nullopt);
    tracker.pressed(primary);
    tracker.released(3);
    tracker.released(2);
    EXPECT_EQ(tracker.take_for_move(), primary);
}

// A second press replaces the first, so the move starts from the latest position.
TEST(press_tracker, the_latest_press_counts) {
    press_tracker tracker;
    tracker.pressed(primary);
    pointer_press const later{1, 300, 200, 5000};
    tracker.pressed(later);
    EXPECT_EQ(tracker.take_for_move(), later);
}

TEST(press_tracker, nothing_held_at_first) {
    press_tracker tracker;
    EXPECT_EQ(tracker.take_for_move(), std::nullopt);
}

// release_state ORs the pressed button's mask, 1 << (7 + button), into the press's state. For
// example, button 3 with state 0x100 gives 0x400 | 0x100 = 0x500. Buttons outside 1 to 5, such as
// 8 or 0, add no bit.
TEST(press_tracker, a_release_reports_the_pressed_button_held_with_the_press_s_modifiers) {
    struct row {
        unsigned button;
        unsigned state;
        unsigned expected;
    };
    // Shift is bit 0 and Control bit 2; Button1Mask is bit 8, Button5Mask bit 12.
    row const rows[] = {
        {1, 0, 0x100},         {2, 0, 0x200},     {3, 0, 0x400}, {5, 0, 0x1000},
        {1, 0x1 | 0x4, 0x105}, {3, 0x100, 0x500}, {8, 0x4, 0x4}, {0, 0x1, 0x1},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(testing::Message() << "button " << row.button << " state " << row.state);
        EXPECT_EQ(release_state({row.button, 10, 20, 1, row.state}), row.expected);
    }
}

} // namespace
