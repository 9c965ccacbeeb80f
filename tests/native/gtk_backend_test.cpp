/*
 * Checks the default shell backend on text validation and on creating an event loop. Each menu row
 * is tried alone with create_menu_entry and again inside a two-entry create_menu, and both must
 * fail exactly when the row names a failure. The second test removes DISPLAY from the environment
 * and expects a specific error from create_event_loop.
 */
#include <shell/backend.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

struct entry_row {
    std::string id;
    std::string text;
    std::optional<std::string> accelerator;
    std::optional<std::string> failure;
};

TEST(gtk_backend, menu_texts_must_be_utf8) {
    auto backend = shell::make_default_backend();
    entry_row const rows[] = {
        {"show", "Show/Hide Widget", std::nullopt, std::nullopt},
        {"quit", "Quitter l\xc3\xa0", std::nullopt, std::nullopt},
        {"quit", "Quit\xff", std::nullopt, "the menu entry's text is not valid UTF-8 text"},
        {"qu\xc3", "Quit", std::nullopt, "the menu entry's id is not valid UTF-8 text"},
        {"quit", std::string("Qu\0it", 5), std::nullopt,
         "the menu entry's text is not valid UTF-8 text"},
        {"quit", "Quit", "Ctrl+\xc0", "the menu entry's accelerator is not valid UTF-8 text"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.text);
        auto const made = backend->create_menu_entry({row.id, row.text, true, row.accelerator});
        if (row.failure) {
            ASSERT_TRUE(made.is_error());
            EXPECT_EQ(made.get_error().text(), *row.failure);
        } else {
            EXPECT_FALSE(made.is_error());
        }
        auto const menu = backend->create_menu(
            {{"show", "Show", true, std::nullopt}, {row.id, row.text, true, row.accelerator}});
        // A single bad entry makes the whole menu fail.
        EXPECT_EQ(menu.is_error(), row.failure.has_value());
    }
}

TEST(gtk_backend, without_a_display_the_event_loop_cannot_be_made) {
    ::unsetenv("DISPLAY");
    auto loop = shell::make_default_backend()->create_event_loop();
    ASSERT_TRUE(loop.is_error());
    EXPECT_EQ(loop.get_error().text(), "cannot open the X display: DISPLAY is not set");
}

} // namespace
