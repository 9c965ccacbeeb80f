#include <shell/gtk/press_tracker.hpp>

#include <gtest/gtest.h>

namespace {

using shell::gtk::pointer_press;
using shell::gtk::press_tracker;

pointer_press const primary{1, 120.5, 80, 4242};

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

TEST(press_tracker, other_buttons_neither_start_nor_end_a_move) {
    press_tracker tracker;
    tracker.pressed({3, 10, 10, 1});
    EXPECT_EQ(tracker.take_for_move(), std::nullopt);
    tracker.pressed(primary);
    tracker.released(3);
    tracker.released(2);
    EXPECT_EQ(tracker.take_for_move(), primary);
}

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

} // namespace
