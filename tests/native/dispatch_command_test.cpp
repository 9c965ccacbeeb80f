/*
 * Drives the window commands a page can send and checks the reply and the window state each one
 * leaves behind. Most tests build a memory_app, send a named command with JSON arguments through
 * invoke, then compare the reply's success flag and value and read back the window's device-pixel
 * size, topmost flag or drag count. One test calls solvane::dispatch_command directly on the app's
 * loop, because non-finite heights cannot travel as JSON text. The failure cases show the error
 * text each path returns and that a rejected command leaves the window as it was.
 */
#include "dispatch_command.hpp"
#include "memory_app.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using test_support::memory_app;
using test_support::primary_monitor;

// One row of the table-driven test: the monitor's scale, the expected starting width, the command
// and its JSON arguments, the expected success flag and reply value, and the expected window size
// afterwards.
struct command_case {
    char const* description;
    double scale_factor;
    // The window's width in device pixels before the command.
    std::uint32_t start_width;
    std::string name;
    nlohmann::json arguments;
    bool success;
    nlohmann::json reply;
    // Expected device-pixel size afterwards.
    shell::physical_size size;
};

// Turns a logical size into device pixels with the shell's own conversion, so expected sizes at
// fractional scales round the same way as the code under test.
shell::physical_size at(double width, double height, double scale) {
    return shell::to_physical(shell::logical_size{width, height}, scale);
}

TEST(dispatch_command, sizes_from_the_page_commands) {
    nlohmann::json const null_reply = nullptr;
    std::vector<command_case> const cases = {
        {"concise", 1.0, 350, "resize_window", {{"isConcise", true}}, true, null_reply, {320, 200}},
        {"full", 1.0, 350, "resize_window", {{"isConcise", false}}, true, null_reply, {350, 420}},
        {"concise at 1.5",
         1.5,
         525,
         "resize_window",
         {{"isConcise", true}},
         true,
         null_reply,
         {480, 300}},
        {"string true",
         1.0,
         350,
         "resize_window",
         {{"isConcise", "true"}},
         false,
         "invalid args `isConcise` for command `resize_window`: invalid type: string \"true\", "
         "expected a boolean",
         {350, 420}},
        {"missing key",
         1.0,
         350,
         "resize_window",
         nlohmann::json::object(),
         false,
         "invalid args `isConcise` for command `resize_window`: command resize_window missing "
         "required key isConcise",
         {350, 420}},
        {"height keeps the width at 1.5",
         1.5,
         525,
         "set_height",
         {{"height", 300}},
         true,
         null_reply,
         at(350, 300, 1.5)},
        {"height keeps the fraction at 1.25",
         1.25,
         438,
         "set_height",
         {{"height", 300}},
         true,
         null_reply,
         at(350.4, 300, 1.25)},
        {"integer height", 1.0, 350, "set_height", {{"height", 310}}, true, null_reply, {350, 310}},
        {"fractional height",
         1.0,
         350,
         "set_height",
         {{"height", 310.5}},
         true,
         null_reply,
         {350, 311}},
        {"zero height passed on",
         1.0,
         350,
         "set_height",
         {{"height", 0}},
         true,
         null_reply,
         {350, 0}},
        {"negative height passed on",
         1.0,
         350,
         "set_height",
         {{"height", -20}},
         true,
         null_reply,
         {350, 0}},
        {"null height",
         1.0,
         350,
         "set_height",
         {{"height", nullptr}},
         false,
         "invalid args `height` for command `set_height`: invalid type: null, expected f64",
         {350, 420}},
        {"no height",
         1.0,
         350,
         "set_height",
         {{"width", 10}},
         false,
         "invalid args `height` for command `set_height`: command set_height missing required key "
         "height",
         {350, 420}},
        {"drag with extra key",
         1.0,
         350,
         "start_drag",
         {{"extra", 1}},
         true,
         null_reply,
         {350, 420}},
    };
    // Each row gets a fresh app with one 3840x2160 primary monitor at the row's scale, so no
    // command's effect carries over into the next row.
    for (auto const& row : cases) {
        SCOPED_TRACE(row.description);
        memory_app app({{primary_monitor(3840, 2160, row.scale_factor)}});
        // Pins the starting width so each expected size rests on a known start. For example, 350
        // logical at 1.25 is 437.5 and is expected here as 438.
        EXPECT_EQ(app.window().size.width, row.start_width);
        auto reply = app.invoke(row.name, row.arguments);
        // Asserted rather than expected, because the next lines dereference the reply.
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->success, row.success);
        EXPECT_EQ(reply->value, row.reply);
        EXPECT_EQ(app.window().size, row.size);
    }
}

// resize_window in concise mode at 1.5 sets a width of 480 device pixels. set_height then reads
// that width back as 320 logical, not the default 350, so the size is at(320, 135, 1.5).
TEST(dispatch_command, set_height_reads_the_width_that_resize_window_has_just_set) {
    memory_app app({{primary_monitor(1920, 1080, 1.5)}});
    ASSERT_TRUE(app.invoke("resize_window", {{"isConcise", true}})->success);
    ASSERT_TRUE(app.invoke("set_height", {{"height", 135}})->success);
    EXPECT_EQ(app.window().size, at(320, 135, 1.5));
}

// A non-finite height is still answered with success but leaves the 350 by 420 window untouched.
TEST(dispatch_command, a_height_that_is_not_finite_changes_nothing) {
    // JSON text cannot carry infinities or NaN, so they are handed to the handler directly.
    memory_app app;
    for (double height :
         {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(height);
        std::optional<shell::command_reply> answer;
        // The handler runs on the app's loop, and the reply channel stores whatever reply it is
        // handed in answer.
        app.backend().on_loop([&] {
            auto channel = std::make_shared<shell::reply_channel>(
                [&](shell::command_reply reply) { answer = reply; });
            auto window = app.handle().get_webview_window("main");
            ASSERT_TRUE(window.has_value());
            // dispatch_command must report that it took the request; the reply itself arrives
            // through the channel.
            EXPECT_TRUE(solvane::dispatch_command(shell::command_request(
                "set_height", nlohmann::json{{"height", height}}, *window, channel)));
        });
        // The test expects the reply to have arrived by the time on_loop returns.
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, shell::command_reply::success());
        EXPECT_EQ(app.window().size, (shell::physical_size{350, 420}));
    }
}

// The window starts topmost. The sequence repeats each value, so a handler that flipped the flag
// instead of setting it would fail on the second true and the second false.
TEST(dispatch_command, always_on_top_is_set_never_flipped) {
    memory_app app;
    EXPECT_TRUE(app.window().topmost);
    for (bool pinned : {true, true, false, false, true}) {
        SCOPED_TRACE(pinned);
        ASSERT_TRUE(app.invoke("toggle_always_on_top", {{"isPinned", pinned}})->success);
        EXPECT_EQ(app.window().topmost, pinned);
    }
    // An integer is not accepted for the boolean, and topmost stays at the last value set, true.
    auto reply = app.invoke("toggle_always_on_top", {{"isPinned", 1}});
    EXPECT_FALSE(reply->success);
    EXPECT_EQ(
        reply->value,
        "invalid args `isPinned` for command `toggle_always_on_top`: invalid type: integer `1`, "
        "expected a boolean");
    EXPECT_TRUE(app.window().topmost);
}

// Sends a raw page message carrying the window's invoke key and a bytes payload instead of JSON
// arguments. The error names isConcise, the argument resize_window requires.
TEST(dispatch_command, a_bytes_payload_is_rejected_with_its_own_text) {
    memory_app app;
    auto body = R"({"key":")" + app.backend().invoke_key("main") +
                R"(","cmd":"resize_window","bytes":[1,2,3]})";
    auto reply = app.backend().send_page_message("main", body, "solvane://localhost");
    ASSERT_TRUE(reply.has_value());
    EXPECT_FALSE(reply->success);
    EXPECT_EQ(
        reply->value,
        "invalid args `isConcise` for command `resize_window`: command resize_window expected a "
        "value for key isConcise but the IPC call used a bytes payload");
}

// Command names must match exactly: case, surrounding spaces, hyphens, a missing or extra letter
// and the empty name are all declined. Every command's arguments are supplied, so only the name
// decides.
TEST(dispatch_command, names_close_to_the_five_are_declined) {
    memory_app app;
    for (std::string name :
         {"Set_height", "set_height ", "set_heights", "start_dragx", "close_windo", "CLOSE_WINDOW",
          "resize-window", "toggle_always_on_to", " toggle_always_on_top", ""}) {
        SCOPED_TRACE(name);
        auto reply = app.invoke(name, {{"height", 10}, {"isConcise", true}, {"isPinned", false}});
        ASSERT_TRUE(reply.has_value());
        EXPECT_FALSE(reply->success);
        EXPECT_EQ(reply->value, "Command " + name + " not found");
    }
    // Declined names reach no handler: the size and topmost flag keep their starting values.
    EXPECT_EQ(app.window().size, (shell::physical_size{350, 420}));
    EXPECT_TRUE(app.window().topmost);
}

// Making the backend fail when reading the outer physical size makes set_height fail with that
// text. This shows set_height reads the current size before changing anything, and the window
// stays 350 by 420.
TEST(dispatch_command, a_failing_window_operation_answers_with_its_text) {
    memory_app app;
    app.backend().fail_window_operation("outer_physical_size");
    auto reply = app.invoke("set_height", {{"height", 300}});
    EXPECT_FALSE(reply->success);
    EXPECT_EQ(reply->value, "simulated failure of outer_physical_size");
    EXPECT_EQ(app.window().size, (shell::physical_size{350, 420}));
}

// Each start_drag call adds one to the window's drag-move count.
TEST(dispatch_command, start_drag_begins_a_move) {
    memory_app app;
    ASSERT_TRUE(app.invoke("start_drag")->success);
    EXPECT_EQ(app.window().drag_moves, 1);
}

// close_window still answers with a successful null reply, and the program's exit status is then
// 0.
TEST(dispatch_command, close_window_replies_before_the_window_closes_and_the_program_ends_with_0) {
    memory_app app;
    auto reply = app.invoke("close_window");
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(reply->success);
    EXPECT_EQ(reply->value, nullptr);
    EXPECT_EQ(app.exit_status(), 0);
}

} // namespace
