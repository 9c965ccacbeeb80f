/*
 * Answers the page's window commands. match_command maps a request name to one of five commands,
 * carry_out reads the command's arguments and calls the calling window, and dispatch_command
 * resolves or rejects the request with the outcome. An unknown name is left unanswered and
 * reported as false so that the shell can handle it.
 */
#include "dispatch_command.hpp"

#include <cmath>
#include <optional>
#include <string_view>

namespace solvane {

namespace {

enum class page_command {
    start_drag,
    set_height,
    close_window,
    resize_window,
    toggle_always_on_top
};

// Only four lengths can match, so most names are declined without a single comparison.
std::optional<page_command> match_command(std::string_view name) {
    switch (name.size()) {
    case 10:
        if (name == "set_height")
            return page_command::set_height;
        if (name == "start_drag")
            return page_command::start_drag;
        return std::nullopt;
    case 12:
        if (name == "close_window")
            return page_command::close_window;
        return std::nullopt;
    case 13:
        if (name == "resize_window")
            return page_command::resize_window;
        return std::nullopt;
    case 20:
        if (name == "toggle_always_on_top")
            return page_command::toggle_always_on_top;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

shell::result<void> set_height(shell::widget_window const& window, double height) {
    // A NaN or infinite height is ignored and the request is answered as a success.
    if (!std::isfinite(height))
        return shell::ok();
    auto size = TRY(window.outer_physical_size());
    // The physical width divided by the scale gives the logical width. For example, 700 px at
    // scale 2 keeps 350 logical units while only the height changes.
    auto scale = TRY(window.window_scale_factor());
    // The width is kept as the window reports it, fraction and all.
    return window.set_logical_size({static_cast<double>(size.width) / scale, height});
}

shell::result<void> carry_out(page_command command, shell::command_request const& request) {
    auto const& window = request.calling_window();
    switch (command) {
    case page_command::start_drag:
        return window.begin_drag_move();
    case page_command::close_window:
        return window.request_close();
    case page_command::resize_window: {
        // isConcise chooses the compact 320 by 200 size; otherwise the window gets the full 350 by
        // 420 card.
        auto concise = TRY(request.read_bool("isConcise"));
        return window.set_logical_size(concise ? shell::logical_size{320.0, 200.0}
                                               : shell::logical_size{350.0, 420.0});
    }
    case page_command::set_height: {
        auto height = TRY(request.read_number("height"));
        return set_height(window, height);
    }
    case page_command::toggle_always_on_top: {
        auto pinned = TRY(request.read_bool("isPinned"));
        return window.set_topmost(pinned);
    }
    }
    // Only a value outside the enum reaches this line, and it is answered as a success.
    return shell::ok();
}

} // namespace

bool dispatch_command(shell::command_request request) {
    auto command = match_command(request.name());
    if (!command)
        return false;
    // A setter called off the loop thread reports only that its task was posted, so resolve does
    // not prove the window changed.
    auto outcome = carry_out(*command, request);
    if (outcome.is_error())
        request.reject(outcome.get_error().text());
    else
        request.resolve();
    return true;
}

bool dispatch_command_once(shell::command_request request) {
    // Moves the request into dispatch_command. This is the handler that run_with registers with
    // the builder.
    return dispatch_command(std::move(request));
}

} // namespace solvane
