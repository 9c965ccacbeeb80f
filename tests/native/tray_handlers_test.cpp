/*
 * Tests how the shell reacts to tray icon events and tray menu entries in a memory_app. click
 * builds a click event with a button and a button state, and pointer builds any other event kind.
 * Each test makes a fresh app, whose window starts visible, drives it through the backend, and
 * then reads the window's state, the exit status and the recorded trays.
 */
#include "memory_app.hpp"

#include <gtest/gtest.h>

namespace {

using shell::mouse_button;
using shell::mouse_button_state;
using test_support::memory_app;
using event_kind = enum shell::tray_icon_event::kind;

shell::tray_icon_event click(mouse_button button, mouse_button_state state) {
    shell::tray_icon_event event;
    event.kind = event_kind::click;
    event.button = button;
    event.button_state = state;
    return event;
}

// The button defaults to none, as for enter, move and leave, and the button state is left unset.
shell::tray_icon_event pointer(event_kind kind, std::optional<mouse_button> button = std::nullopt) {
    shell::tray_icon_event event;
    event.kind = kind;
    event.button = button;
    return event;
}

TEST(tray_handlers, only_the_release_of_the_left_button_toggles_the_card) {
    struct row {
        char const* description;
        shell::tray_icon_event event;
        bool toggles;
    };
    std::vector<row> const rows = {
        {"left press", click(mouse_button::left, mouse_button_state::down), false},
        {"left release", click(mouse_button::left, mouse_button_state::up), true},
        {"right press", click(mouse_button::right, mouse_button_state::down), false},
        {"right release", click(mouse_button::right, mouse_button_state::up), false},
        {"middle release", click(mouse_button::middle, mouse_button_state::up), false},
        {"double click", pointer(event_kind::double_click, mouse_button::left), false},
        {"enter", pointer(event_kind::enter), false},
        {"move", pointer(event_kind::move), false},
        {"leave", pointer(event_kind::leave), false},
    };
    // Each row gets a new app and sends its event twice. An event that toggles hides the card and
    // then shows it again; any other event leaves it visible both times.
    for (auto const& row : rows) {
        SCOPED_TRACE(row.description);
        memory_app app;
        ASSERT_TRUE(app.window().visible);
        app.backend().send_tray_event(row.event);
        EXPECT_EQ(app.window().visible, !row.toggles);
        app.backend().send_tray_event(row.event);
        EXPECT_TRUE(app.window().visible);
    }
}

// A left release hides the card without destroying it. "show" then makes it both visible and
// focused.
TEST(tray_handlers, a_hidden_card_comes_back_shown_and_focused) {
    memory_app app;
    app.backend().send_tray_event(click(mouse_button::left, mouse_button_state::up));
    auto hidden = app.window();
    EXPECT_TRUE(hidden.exists);
    EXPECT_FALSE(hidden.visible);
    EXPECT_FALSE(hidden.focused);
    app.backend().choose_menu_entry("show");
    EXPECT_TRUE(app.window().visible);
    EXPECT_TRUE(app.window().focused);
    // Hiding never ends the program.
    EXPECT_FALSE(app.exit_status(std::chrono::milliseconds(50)).has_value());
}

// The "is_visible" query fails here, and "show" still shows and focuses the card.
TEST(tray_handlers, a_failed_visibility_query_counts_as_hidden) {
    memory_app app;
    app.backend().fail_window_operation("is_visible");
    app.backend().choose_menu_entry("show");
    EXPECT_TRUE(app.window().visible);
    EXPECT_TRUE(app.window().focused);
}

// Ids that differ from the real ones only by case, a trailing space or newline, emptiness or a
// hyphen are all ignored and never end the program.
TEST(tray_handlers, menu_ids_other_than_the_three_do_nothing) {
    memory_app app;
    for (std::string id : {"Show", "show ", "quit\n", "", "check-updates"})
        app.backend().choose_menu_entry(id);
    EXPECT_TRUE(app.window().visible);
    EXPECT_FALSE(app.exit_status(std::chrono::milliseconds(50)).has_value());
}

// Exactly one tray must have been made, and the clean-up marks it removed before the program exits
// with 0.
TEST(tray_handlers, quit_ends_with_0_after_the_clean_up_removed_the_tray_icon) {
    memory_app app;
    app.backend().choose_menu_entry("quit");
    EXPECT_EQ(app.exit_status(), 0);
    auto trays = app.backend().trays();
    ASSERT_EQ(trays.size(), 1u);
    EXPECT_TRUE(trays[0].removed);
}

// Closing the "main" window from outside takes the same path as "quit": exit status 0 and the tray
// removed.
TEST(tray_handlers, closing_the_window_from_outside_ends_with_0) {
    memory_app app;
    app.backend().close_window_externally("main");
    EXPECT_EQ(app.exit_status(), 0);
    EXPECT_TRUE(app.backend().trays()[0].removed);
}

} // namespace
