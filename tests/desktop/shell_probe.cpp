// A small program on the real shell: one card window over a tiny page, a tray icon, and a
// command handler that logs what it gets. The desktop tests drive it through the page, the
// pointer, the tray and its standard input, and read what it prints.
#include "plain_asset_table.hpp"

#include <config/permission_manifests.hpp>
#include <shell/app.hpp>
#include <shell/assets.hpp>
#include <shell/bridge_scripts.hpp>
#include <shell/fatal.hpp>
#include <shell/permissions.hpp>
#include <shell/process.hpp>
#include <shell/startup.hpp>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// The bundled start page, served as /index.html. The ids "resize" and "close" are the ones the
// pointerdown listener in probe_script checks, and a press anywhere else starts a drag, so
// renaming an id turns that button into a drag area.
constexpr std::string_view probe_page = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="UTF-8">
<title>Shell probe</title>
<link rel="stylesheet" href="probe.css">
</head>
<body>
<div class="card" id="card">
<div class="button" id="resize">resize</div>
<div class="button" id="close">close</div>
</div>
<script src="probe.js"></script>
</body>
</html>
)html";

// Served as /probe.css. The script fetches this same path to report its Content-Type, so the table
// key, the link href and the fetch must name one path. The transparent html and body, with the
// card inset by 10px, leave the window's corners empty.
constexpr std::string_view probe_styles = R"css(html, body {
  margin: 0;
  height: 100%;
  background: transparent;
  overflow: hidden;
}
.card {
  position: absolute;
  inset: 10px;
  border-radius: 12px;
  background: rgb(240, 236, 224);
}
.button {
  position: absolute;
  top: 30px;
  width: 80px;
  height: 40px;
  background: rgb(240, 200, 40);
}
#resize { left: 30px; }
#close { left: 130px; background: rgb(200, 40, 40); }
)css";

// The script reports every step through the "report" command in a fixed order, and the order is
// what shows up in the "command report ..." lines. Those steps are stored, echo, fail, acl,
// unknown, later, forged, origin, fetched and ready. "stored" holds what an earlier run put in
// localStorage, so a second run shows whether storage lasted.
constexpr std::string_view probe_script = R"js("use strict";
const invoke = window.nativeHost.core.invoke;

function report(what, value) {
  return invoke("report", { what, value });
}

async function outcome(cmd, args) {
  try {
    return { resolved: true, value: await invoke(cmd, args) };
  } catch (failure) {
    return { resolved: false, type: typeof failure, value: failure };
  }
}

async function start() {
  const stored = localStorage.getItem("probeValue");
  await report("stored", stored);
  localStorage.setItem("probeValue", "kept " + new Date().toISOString());
  await report("echo", await outcome("echo", { text: "héllo", number: 7 }));
  await report("fail", await outcome("fail", {}));
  await report("acl", await outcome("plugin:window|set_size", { width: 100, height: 100 }));
  await report("unknown", await outcome("no_such_command", {}));
  await report("later", await outcome("echo_later", { text: "from a worker" }));
  // A message without the invoke key gets no answer from the shell.
  const forged = window.webkit.messageHandlers.shell_ipc.postMessage(JSON.stringify({ cmd: "echo", args: {} }));
  const timer = new Promise((resolve) => setTimeout(() => resolve("unanswered"), 1000));
  await report("forged", await Promise.race([Promise.resolve(forged).then((value) => "answered " + typeof value, (failure) => "rejected " + String(failure)), timer]));
  await report("origin", window.location.origin);
  const styles = await fetch("/probe.css");
  await report("fetched", { type: styles.headers.get("Content-Type"), blob: (await styles.blob()).type });
  await report("ready", true);
  // Where the test asks the page to go: a page of another origin must not take its place.
  const target = await invoke("leave_target", {});
  if (target) {
    window.location.href = target;
    setTimeout(() => report("stayed", window.location.href), 1500);
  }
}

document.addEventListener("pointerdown", (event) => {
  if (event.button !== 0) return;
  if (event.target.id === "resize") {
    // Sent back to back, as the card sends its size commands: the second reads the width that
    // the first has just set.
    const first = invoke("set_size", { width: 320, height: 200 });
    const second = invoke("set_height", { height: 300 });
    Promise.all([first, second]).then(() => report("resized", true), (failure) => report("resized", String(failure)));
    return;
  }
  if (event.target.id === "close") {
    invoke("close_window", {});
    return;
  }
  invoke("start_drag", {});
});

start();
)js";

// The page's files, stored plainly: this program tests the shell, not the compressed table.
std::shared_ptr<shell::asset_table> probe_assets() {
    // Copies the characters of each view into the byte vector that the table keeps.
    auto bytes = [](std::string_view text) {
        return std::vector<std::uint8_t>(text.begin(), text.end());
    };
    // Keys begin with a slash, to match the page's relative references, resolved from /index.html,
    // and the script's fetch("/probe.css").
    return std::make_shared<test_support::plain_asset_table>(
        test_support::plain_asset_table::files{{"/index.html", bytes(probe_page)},
                                               {"/probe.css", bytes(probe_styles)},
                                               {"/probe.js", bytes(probe_script)}});
}

// A 64 x 64 icon: an orange disc on transparency, so the tray shows something a person can see.
std::vector<std::uint8_t> const& icon_pixels() {
    // Built on the first call and kept for the life of the program, so each caller gets a
    // reference to the same pixels.
    static std::vector<std::uint8_t> const pixels = [] {
        std::vector<std::uint8_t> rgba(64 * 64 * 4, 0);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // Distances are measured from 31.5, the point between the two middle pixels, so
                // the disc is symmetric. For (31, 1): 0.25 + 930.25 = 930.5 > 900, so that pixel
                // stays transparent.
                auto const dx = x - 31.5;
                auto const dy = y - 31.5;
                if (dx * dx + dy * dy > 30.0 * 30.0)
                    continue;
                // The layout is row-major RGBA: pixel (x, y) starts at byte (y*64 + x)*4, so (1,
                // 0) starts at byte 4 and (0, 1) at byte 256.
                auto* pixel = &rgba[static_cast<std::size_t>((y * 64 + x) * 4)];
                pixel[0] = 240;
                pixel[1] = 120;
                pixel[2] = 20;
                // Pixels outside the disc keep the zero fill, which means alpha 0, fully
                // transparent.
                pixel[3] = 255;
            }
        return rgba;
    }();
    return pixels;
}

shell::icon_image probe_icon() {
    return {icon_pixels(), 64, 64};
}

// Two environment variables adjust the window for a test: SHELL_PROBE_TITLE replaces the title,
// and SHELL_PROBE_URL opens an external page in place of the bundled one.
shell::app_context probe_context() {
    shell::window_settings window;
    window.label = "main";
    window.title =
        std::getenv("SHELL_PROBE_TITLE") ? std::getenv("SHELL_PROBE_TITLE") : "Shell probe";
    window.width = 350;
    window.height = 420;
    window.resizable = false;
    // With transparency, no decorations, no shadow and an all-zero background colour, only the
    // card's rounded rectangle is seen.
    window.transparent = true;
    window.decorations = false;
    window.always_on_top = true;
    window.shadow = false;
    window.background_color = shell::rgba_colour{0, 0, 0, 0};
    if (auto const* start_page = std::getenv("SHELL_PROBE_URL"))
        window.url = {shell::page_reference::kind::external, start_page};

    shell::app_context context;
    context.config.product_name = "Shell probe";
    context.config.version = "0.1.0";
    context.config.identifier = "com.kestrovin.shellprobe";
    context.config.app.windows = {window};
    // Injecting the global scripts, with the bridge bundle among them, is what gives the page
    // window.nativeHost.core.invoke, which probe_script reads on its first line.
    context.config.app.inject_global_scripts = true;
    context.package = {"shell-probe", "0.1.0", "", "", "shell-probe"};
    context.default_window_icon = probe_icon();
    context.tray_icon = probe_icon();
    // The authority gets the app's permission manifests with an empty resolved set. The script's
    // "acl" step calls plugin:window|set_size to report what the page gets under that set.
    context.authority = std::make_shared<shell::permission_authority>(
        solvane::permission_manifests(), solvane::empty_resolved_permissions());
    context.assets = probe_assets();
    context.global_scripts = {shell::bridge_bundle_script()};
    return context;
}

// Print failures are ignored, so a closed standard output does not stop the probe.
void say(std::string const& line) {
    (void)shell::print_line(line);
}

// JSON arguments are dumped on one line, with invalid UTF-8 replaced instead of raising an
// exception. Binary arguments print only their length, for example "<3 bytes>".
std::string arguments_text(shell::command_arguments const& arguments) {
    if (auto const* json = std::get_if<nlohmann::json>(&arguments))
        return json->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return fmt::format("<{} bytes>", std::get<std::vector<std::uint8_t>>(arguments).size());
}

// Turns the result of a window operation into the page's answer: a rejection that carries the
// error text, or a resolve with no value.
template <typename T>
void answer(shell::command_request& request, shell::result<T> const& outcome) {
    if (outcome.is_error())
        request.reject(outcome.get_error().text());
    else
        request.resolve();
}

// Each command is logged before it is dispatched, so even unhandled names show up. An unknown name
// returns false, which the script's no_such_command step exercises.
bool handle_command(shell::command_request request) {
    auto const& name = request.name();
    auto const& window = request.calling_window();
    say(fmt::format("command {} {}", name, arguments_text(request.arguments())));
    if (name == "report") {
        request.resolve();
        return true;
    }
    if (name == "echo") {
        request.resolve(std::get<nlohmann::json>(request.arguments()));
        return true;
    }
    if (name == "echo_later") {
        // Answered from another thread, after the handler has returned.
        std::thread([request]() mutable {
            // The request is captured by copy into the detached thread. After the 100 ms wait, the
            // answer arrives well after handle_command has returned true.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            request.resolve(std::get<nlohmann::json>(request.arguments()));
        }).detach();
        return true;
    }
    if (name == "leave_target") {
        auto const* target = std::getenv("SHELL_PROBE_LEAVE_TO");
        // When the variable is unset, this resolves to an empty string. The script treats that as
        // false and stays on the page.
        request.resolve(target != nullptr ? target : "");
        return true;
    }
    if (name == "fail") {
        request.reject("the probe refuses this");
        return true;
    }
    if (name == "set_size") {
        auto width = request.read_number("width");
        auto height = request.read_number("height");
        if (width.is_error() || height.is_error()) {
            // When both reads fail, width is checked first, so its error is the one reported.
            request.reject((width.is_error() ? width : height).get_error().text());
            return true;
        }
        answer(request, window.set_logical_size({width.value(), height.value()}));
        return true;
    }
    if (name == "set_height") {
        auto height = request.read_number("height");
        if (height.is_error()) {
            request.reject(height.get_error().text());
            return true;
        }
        // The current width is kept by converting the outer physical width to logical units. For
        // example, 640 physical pixels at scale 2 give 320, which is what the script's
        // back-to-back set_size then set_height rely on.
        auto outer = window.outer_physical_size();
        auto scale = window.window_scale_factor();
        if (outer.is_error() || scale.is_error()) {
            request.reject("the window did not answer");
            return true;
        }
        answer(request,
               window.set_logical_size({outer.value().width / scale.value(), height.value()}));
        return true;
    }
    if (name == "start_drag") {
        answer(request, window.begin_drag_move());
        return true;
    }
    if (name == "close_window") {
        answer(request, window.request_close());
        return true;
    }
    return false;
}

// Hides the window only when it reports itself visible. If the visibility query fails, the window
// counts as hidden and is shown and focused.
void toggle(shell::app_handle const& app) {
    auto window = app.get_webview_window("main");
    if (!window)
        return;
    auto visible = window->is_window_visible();
    if (!visible.is_error() && visible.value()) {
        (void)window->hide_window();
        return;
    }
    (void)window->show_window();
    (void)window->focus_window();
}

// Every listed enumerator returns inside the switch, so the final return is reached only by a
// value outside them.
char const* button_name(std::optional<shell::mouse_button> button) {
    if (!button)
        return "none";
    switch (*button) {
    case shell::mouse_button::left:
        return "left";
    case shell::mouse_button::right:
        return "right";
    case shell::mouse_button::middle:
        return "middle";
    }
    return "none";
}

char const* kind_name(enum shell::tray_icon_event::kind kind) {
    switch (kind) {
    case shell::tray_icon_event::kind::click:
        return "click";
    case shell::tray_icon_event::kind::double_click:
        return "double_click";
    case shell::tray_icon_event::kind::enter:
        return "enter";
    case shell::tray_icon_event::kind::move:
        return "move";
    case shell::tray_icon_event::kind::leave:
        return "leave";
    }
    return "unknown";
}

shell::result<void> setup_probe(shell::app_handle const& app) {
    // The ids "show" and "quit" are what the menu handler below compares event.id against.
    auto show = TRY(shell::new_menu_entry(app, "show", "Show/Hide Widget", true, std::nullopt));
    auto quit = TRY(shell::new_menu_entry(app, "quit", "Quit", true, std::nullopt));
    auto menu = TRY(shell::new_tray_menu(app, {show, quit}));
    shell::tray_builder tray;
    // Without the menu on the left button's release, a second click can reach the icon: a double
    // click is only seen that way.
    auto const* left_menu = std::getenv("SHELL_PROBE_LEFT_MENU");
    // The menu stays on the left click unless SHELL_PROBE_LEFT_MENU is exactly "0". Any other
    // value, or no value, keeps it on.
    tray.with_menu_on_left_click(left_menu == nullptr || std::string_view(left_menu) != "0");
    tray.with_tray_icon(probe_icon())
        .with_tray_menu(std::move(menu))
        .with_menu_handler([](shell::app_handle const& app, shell::menu_event event) {
            say(fmt::format("menu {}", event.id));
            if (event.id == "quit")
                app.request_exit(0);
            else if (event.id == "show")
                toggle(app);
        })
        .with_icon_event_handler([](shell::tray_icon const& icon, shell::tray_icon_event event) {
            // An event that carries no button state prints "none" in the state slot.
            auto state =
                event.button_state
                    ? (*event.button_state == shell::mouse_button_state::down ? "down" : "up")
                    : "none";
            say(fmt::format("tray {} {} {} at {} {}", kind_name(event.kind),
                            button_name(event.button), state, event.x, event.y));
            // Only the release of a left click toggles the window, so one press-and-release
            // toggles once rather than twice.
            if (event.kind == shell::tray_icon_event::kind::click &&
                event.button == shell::mouse_button::left &&
                event.button_state == shell::mouse_button_state::up)
                toggle(icon.app());
        });
    TRY(tray.build_tray(app));
    // Printed only after the tray has built, which makes it the line that shows setup has
    // finished.
    say("setup done");
    return shell::ok();
}

// A key is added only when its query succeeds. A failing query drops that key and the rest of the
// line is still printed.
std::string state_text(shell::widget_window const& window) {
    nlohmann::json state;
    if (auto visible = window.is_window_visible(); !visible.is_error())
        state["visible"] = visible.value();
    if (auto size = window.outer_physical_size(); !size.is_error())
        state["size"] = {size.value().width, size.value().height};
    if (auto scale = window.window_scale_factor(); !scale.is_error())
        state["scale"] = scale.value();
    // The monitor query yields an optional inside a result, so both the call and the presence of a
    // monitor are checked.
    if (auto monitor = window.primary_monitor_info(); !monitor.is_error() && monitor.value()) {
        auto const& info = *monitor.value();
        state["monitor"] = {{"size", {info.size.width, info.size.height}},
                            {"position", {info.position.x, info.position.y}},
                            {"scale", info.scale_factor}};
    }
    return state.dump();
}

// Control lines on standard input, carried out from this thread so that the window operations
// take the posted road: "size W H", "position X Y", "topmost 0|1", "show", "hide", "focus",
// "state", "close", "exit STATUS".
// Standard input is read with read(2), not through stdio: the process's exit flushes every
// stdio stream and would wait for the lock a blocked stdio reader holds.
std::optional<std::string> next_control_line(std::string& pending) {
    // Lines already in pending are handed out before anything more is read, so several lines from
    // one read come out one at a time, each without its newline.
    while (true) {
        if (auto end = pending.find('\n'); end != std::string::npos) {
            auto line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return line;
        }
        char buffer[256];
        auto count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // A read interrupted by a signal is retried. End of input, or any other error, returns
        // none, and that ends read_controls.
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return std::nullopt;
        // A partial line waits in pending until its newline arrives. Text after the last newline
        // at end of input is never returned.
        pending.append(buffer, static_cast<std::size_t>(count));
    }
}

// The window is looked up again for each line, so a closed window gives "no window" instead of
// leaving a stale handle in use. "exit" is handled before that check, so it works even without a
// window.
void read_controls(shell::app_handle app) {
    std::string pending;
    while (auto next = next_control_line(pending)) {
        auto const& line = *next;
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        auto window = app.get_webview_window("main");
        if (verb == "exit") {
            int status = 0;
            words >> status;
            app.request_exit(status);
            continue;
        }
        if (!window) {
            say(fmt::format("control {} failed: no window", verb));
            continue;
        }
        shell::result<void> done = shell::ok();
        if (verb == "size") {
            // Missing or unreadable numbers leave the zero defaults, so a bare "size" asks for 0 x
            // 0.
            double width = 0, height = 0;
            words >> width >> height;
            done = window->set_logical_size({width, height});
        } else if (verb == "position") {
            double x = 0, y = 0;
            words >> x >> y;
            done = window->set_logical_position({x, y});
        } else if (verb == "topmost") {
            int value = 0;
            words >> value;
            done = window->set_topmost(value != 0);
        } else if (verb == "show") {
            done = window->show_window();
        } else if (verb == "hide") {
            done = window->hide_window();
        } else if (verb == "focus") {
            done = window->focus_window();
        } else if (verb == "close") {
            done = window->request_close();
        } else if (verb == "state") {
            // "state" and unknown verbs print their own line and skip the done/failed report
            // below.
            say(fmt::format("state {}", state_text(*window)));
            continue;
        } else {
            say(fmt::format("control {} unknown", verb));
            continue;
        }
        // Every other verb prints exactly one line: "control VERB done" or "control VERB failed:
        // TEXT".
        say(done.is_error() ? fmt::format("control {} failed: {}", verb, done.get_error().text())
                            : fmt::format("control {} done", verb));
    }
}

} // namespace

int main(int argc, char** argv) {
    shell::run_startup_hooks(argc, argv);
    shell::builder builder;
    builder.setup(setup_probe).invoke_handler(handle_command);
    // If the build fails, fatal_error ends the process with the error text.
    auto built = builder.build(probe_context(), shell::make_default_backend());
    if (built.is_error())
        shell::fatal_error(
            fmt::format("error while running the probe: {}", built.get_error().text()));
    auto app = built.release_value();
    // The control reader starts after the build and before run, and it is detached, so its
    // blocking read never holds up the end of the process.
    std::thread(read_controls, app.handle()).detach();
    app.run([](shell::app_handle const&, shell::run_event& event) {
        // An exit event with no code prints -1.
        if (event.kind == shell::run_event::kind::exit)
            say(fmt::format("exit {}", event.exit_code.value_or(-1)));
    });
}
