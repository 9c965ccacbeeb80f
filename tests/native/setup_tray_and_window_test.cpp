/*
 * Tests the card placement rule and the setup hook that memory_app runs against an in-memory
 * backend: which monitor the card lands on and where, that it is shown and focused, that a failing
 * move is tolerated, how the tray icon and menu are built, and that a tray or window that cannot
 * be created ends the process with status 101. Each case builds its own app, so backend failures
 * prepared for one never reach another.
 */
#include "memory_app.hpp"
#include "setup_tray_and_window.hpp"

#include <gtest/gtest.h>

namespace {

using test_support::memory_app;
using test_support::primary_monitor;

TEST(card_position, is_twenty_logical_pixels_from_the_top_and_right_edges) {
    struct row {
        std::uint32_t width;
        double scale;
        double x;
    };
    // x is width / scale - 370: 1920 gives 1550; 3840 / 1.5 = 2560 gives 2190; 1366 / 1.25 =
    // 1092.8 gives 722.8; 2560 / 2 = 1280 gives 910; 300 gives -70, so a narrow monitor yields a
    // negative x with no clamp.
    for (auto const& [width, scale, x] : std::vector<row>{{1920, 1.0, 1550},
                                                          {3840, 1.5, 2190},
                                                          {1366, 1.25, 1092.8 - 370},
                                                          {2560, 2.0, 910},
                                                          {300, 1.0, -70}}) {
        SCOPED_TRACE(width);
        auto position = solvane::card_position(primary_monitor(width, 1080, scale).info);
        EXPECT_DOUBLE_EQ(position.x, x);
        EXPECT_EQ(position.y, 20);
    }
}

TEST(setup_tray_and_window, places_shows_and_focuses_the_card) {
    memory_app app({{primary_monitor(3840, 2160, 1.5)}});
    auto window = app.window();
    // The logical position (2190, 20) scaled by 1.5 is the physical (3285, 30).
    EXPECT_EQ(window.position, (shell::physical_position{3285, 30}));
    EXPECT_TRUE(window.visible);
    EXPECT_TRUE(window.focused);
}

TEST(setup_tray_and_window, goes_to_the_monitor_at_the_desktop_origin_not_the_system_primary) {
    auto left = primary_monitor(1366, 768, 1.0);
    left.primary = false;
    auto right = primary_monitor(1920, 1080, 1.0);
    right.info.position = {1366, 0};
    right.info.work_area.position = {1366, 0};
    // The left monitor sits at the desktop origin although it is not marked primary, and it wins
    // over the right one that is; the card lands at 1366 - 370 = 996 on it.
    memory_app app({{right, left}});
    EXPECT_EQ(app.window().position, (shell::physical_position{1366 - 370, 20}));
}

TEST(setup_tray_and_window, without_a_primary_monitor_the_card_is_not_moved_but_shown) {
    // Neither at the desktop's origin nor called primary by the system.
    auto secondary = primary_monitor(1920, 1080, 1.0);
    secondary.primary = false;
    secondary.info.position = {1920, 0};
    memory_app app({{secondary}});
    auto window = app.window();
    // No monitor qualifies as the origin or primary one, so the window is never moved.
    EXPECT_EQ(window.moves, 0);
    EXPECT_TRUE(window.visible);
    EXPECT_TRUE(window.focused);
}

TEST(setup_tray_and_window, a_failing_move_is_ignored) {
    // The backend fails the move from the start; the hook still succeeds and shows the card.
    memory_app app(
        {{}, [](auto& backend) { backend.fail_window_operation("set_logical_position"); }});
    // The move fails from the start, yet the card is still shown and the tray still built, so a
    // placement error does not end the setup.
    EXPECT_EQ(app.window().moves, 0);
    EXPECT_TRUE(app.window().visible);
    EXPECT_EQ(app.backend().trays().size(), 1u);
}

TEST(setup_tray_and_window, builds_one_tray_icon_from_a_copy_of_the_application_icon) {
    memory_app app;
    auto trays = app.backend().trays();
    ASSERT_EQ(trays.size(), 1u);
    auto const& description = trays[0].description;
    std::vector<std::pair<std::string, std::string>> menu;
    for (auto const& entry : description.menu) {
        EXPECT_TRUE(entry.enabled);
        EXPECT_FALSE(entry.accelerator.has_value());
        menu.emplace_back(entry.id, entry.text);
    }
    EXPECT_EQ(menu, (std::vector<std::pair<std::string, std::string>>{
                        {"show", "Show/Hide Widget"},
                        {"check_updates", "Check for Updates"},
                        {"quit", "Quit"}}));
    auto icon = app.handle().context().default_window_icon;
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(description.icon_width, 256u);
    EXPECT_EQ(description.icon_height, 256u);
    EXPECT_TRUE(std::equal(description.icon_rgba.begin(), description.icon_rgba.end(),
                           icon->rgba.begin(), icon->rgba.end()));
    // Equal bytes in different buffers show the tray holds its own copy of the icon pixels, not a
    // view of the application icon.
    EXPECT_NE(static_cast<void const*>(description.icon_rgba.data()),
              static_cast<void const*>(icon->rgba.data()));
    // The tray id begins with the process id and a dash.
    EXPECT_TRUE(description.id.starts_with(std::to_string(::getpid()) + "-"));
}

TEST(setup_tray_and_window, a_tray_that_cannot_be_built_ends_start_up_with_101_before_placing) {
    struct row {
        char const* description;
        std::function<void(shell::memory::memory_backend&)> prepare;
        char const* message;
    };
    // EXPECT_EXIT searches the output for the message as a pattern, so rows after the first only
    // need the failing call's text; a window failure is expected without the setup-hook wording.
    std::vector<row> const rows = {
        {"first menu entry", [](auto& backend) { backend.fail_menu_entry_at = 0; },
         "Failed to setup app: error encountered during setup hook: simulated failure of "
         "create_menu_entry"},
        {"third menu entry", [](auto& backend) { backend.fail_menu_entry_at = 2; },
         "simulated failure of create_menu_entry"},
        {"menu", [](auto& backend) { backend.fail_menu = true; },
         "simulated failure of create_menu"},
        {"tray", [](auto& backend) { backend.fail_tray = true; },
         "simulated failure of create_tray"},
        {"window", [](auto& backend) { backend.fail_window_creation = true; },
         "Failed to setup app: simulated failure of create_window"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.description);
        // Each failing setup runs in its own child process, so the status 101 exit leaves the test
        // runner alive.
        EXPECT_EXIT(
            {
                memory_app app({{}, row.prepare});
            },
            ::testing::ExitedWithCode(101), row.message);
    }
}

} // namespace
