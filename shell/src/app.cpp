/*
 * Builds and runs the application. builder::build makes the shared app_core, gets an event loop
 * from the backend, draws a random invoke key and initializes plugins in order. app::run_return
 * runs the loop: its ready callback reports ready, creates the configured windows, prepares assets
 * and runs the setup hook. app_handle lets any thread reach the core for window lookup, exit,
 * restart, per-type state and background tasks. Exit requests and the loss of the last window both
 * pass through the run handler, which may prevent the exit, and otherwise reach begin_exit, which
 * removes trays and quits the loop.
 */
#include "app_core.hpp"

#include <shell/asset_protocol.hpp>
#include <shell/assets.hpp>
#include <shell/debug_text.hpp>
#include <shell/fatal.hpp>
#include <shell/process.hpp>
#include <shell/startup.hpp>

#include <fmt/format.h>

#include <chrono>
#include <future>
#include <random>
#include <unistd.h>

namespace shell {

namespace {

// 32 characters drawn from random_device over a 62-character alphanumeric alphabet, which the
// in-memory backend's key pattern also accepts.
std::string random_invoke_key() {
    static constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device source;
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string key;
    for (int index = 0; index < 32; ++index)
        key.push_back(alphabet[pick(source)]);
    return key;
}

std::string setup_failure(std::string_view text) {
    return fmt::format("Failed to setup app: {}", text);
}

} // namespace

// app_handle

std::optional<widget_window> app_handle::get_webview_window(std::string_view label) const {
    // Locked because handles look windows up from any thread while the loop thread adds and
    // removes them.
    std::lock_guard lock(m_core->windows_mutex);
    auto found = m_core->windows.find(std::string(label));
    if (found == m_core->windows.end())
        return std::nullopt;
    // Each window holds exactly one web view, which carries the window's label.
    return widget_window(found->second);
}

// The exit goes through the loop so the run handler sees it on the loop thread. With no loop, or a
// loop that has already ended, it cleans up and ends the process at once, and the handler is not
// called.
void app_handle::request_exit(int status) const {
    auto core = m_core;
    auto posted = core->loop && core->loop->post([core, status] {
        run_event event{run_event::kind::exit_requested, status};
        // The handler may set exit_prevented to keep the app running.
        if (core->run_handler)
            core->run_handler(core->handle(), event);
        if (!event.exit_prevented)
            core->begin_exit(status);
    });
    if (!posted) {
        cleanup_before_exit();
        exit_process(status);
    }
}

// Re-executes the program with the arguments it started with, using the executable path as the
// only argument when none were recorded. If the executable cannot be found or execv returns, the
// process exits with status 0.
void app_handle::restart_app() const {
    cleanup_before_exit();
    auto executable = current_executable();
    if (!executable.is_error()) {
        std::vector<char*> arguments;
        for (auto const& argument : m_core->start_arguments)
            arguments.push_back(const_cast<char*>(argument.c_str()));
        if (arguments.empty())
            arguments.push_back(const_cast<char*>(executable.value().c_str()));
        arguments.push_back(nullptr);
        // execv replaces the process image without flushing stdio, so output still buffered would
        // be lost.
        std::fflush(nullptr);
        ::execv(executable.value().c_str(), arguments.data());
    }
    exit_process(0);
}

// The task runtime is created on first use; call_once keeps concurrent first calls from making
// two.
task_handle app_handle::spawn_detached(std::function<void()> task) const {
    std::call_once(m_core->tasks_once,
                   [this] { m_core->tasks = std::make_unique<task_runtime>(); });
    return m_core->tasks->spawn_detached(std::move(task));
}

// Runs once per core, whichever path gets here first.
void app_handle::cleanup_before_exit() const {
    auto core = m_core;
    std::call_once(core->cleanup_once, [core] {
        if (!core->loop || core->loop->is_loop_thread()) {
            core->remove_trays();
            return;
        }
        // Tray objects belong to the loop thread; wait a bounded time for it to remove them.
        auto done = std::make_shared<std::promise<void>>();
        auto finished = done->get_future();
        // Waits at most five seconds; if the loop has not removed the trays by then, exit goes
        // ahead anyway.
        if (core->loop->post([core, done] {
                core->remove_trays();
                done->set_value();
            }))
            finished.wait_for(std::chrono::seconds(5));
        else
            core->remove_trays(); // The loop has ended; nothing else touches the trays now.
    });
}

std::vector<std::string> const& app_handle::start_arguments() const {
    return m_core->start_arguments;
}

app_context const& app_handle::context() const {
    return m_core->context;
}

// One value per type: storing again replaces the earlier value.
void app_handle::store_state(std::type_index type, std::any state) const {
    std::lock_guard lock(m_core->state_mutex);
    m_core->states[type] = std::move(state);
}

// Returns a copy of the stored value, or an empty any when nothing of that type is stored.
std::any app_handle::load_state(std::type_index type) const {
    std::lock_guard lock(m_core->state_mutex);
    auto found = m_core->states.find(type);
    return found == m_core->states.end() ? std::any() : found->second;
}

// app_core

namespace detail {

void app_core::create_configured_windows() {
    // Windows are created in configuration order on the loop thread.
    for (auto const& settings : context.config.app.windows) {
        if (!settings.create)
            continue;
        webview_setup setup;
        // The in-memory backend reads the invoke key back out of these scripts, as the page does.
        setup.initialization_scripts = initialization_scripts(*this);
        setup.window_icon = context.default_window_icon;
        setup.data_directory = settings.data_directory;
        setup.identifier = context.config.identifier;
        // The lambda holds its own pointer to the assets, so serving does not depend on the core.
        auto assets = context.assets;
        setup.serve_asset = [assets](std::string const& path) {
            auto response = serve_asset_request(*assets, path);
            return served_asset{response.status, std::move(response.content_type),
                                std::move(response.body)};
        };
        // The backend keeps these for the window's life; a weak reference keeps the core free of
        // a cycle through its own backend.
        std::weak_ptr<app_core> weak = shared_from_this();
        window_events events;
        events.destroyed = [weak](std::string const& label) {
            if (auto self = weak.lock())
                self->window_destroyed(label);
        };
        events.page_message_received = [weak](std::string const& label, page_message message) {
            if (auto self = weak.lock())
                self->page_message_received(label, std::move(message));
        };
        auto created = platform->create_window(settings, std::move(setup), std::move(events));
        // A window that cannot be created ends the process instead of returning an error.
        if (created.is_error())
            fatal_error(setup_failure(created.get_error().text()));
        auto slot = std::make_shared<window_slot>();
        slot->label = settings.label;
        slot->loop = loop.get();
        slot->backend = created.release_value();
        std::lock_guard lock(windows_mutex);
        windows[settings.label] = std::move(slot);
    }
}

// An unknown label returns early, so a second notice for the same window does nothing. When the
// last window goes, exit is requested with no status, and status 0 is used unless the handler
// prevents it.
void app_core::window_destroyed(std::string const& label) {
    bool last = false;
    {
        std::lock_guard lock(windows_mutex);
        auto found = windows.find(label);
        if (found == windows.end())
            return;
        // The native window is gone; the backend object goes with it, so late handles get an error.
        auto slot = found->second;
        windows.erase(found);
        slot->backend.reset();
        last = windows.empty();
    }
    if (!last)
        return;
    run_event event{run_event::kind::exit_requested, std::nullopt};
    if (run_handler)
        run_handler(handle(), event);
    if (!event.exit_prevented)
        begin_exit(0);
}

void app_core::page_message_received(std::string const& label, page_message message) {
    handle_page_message(*this, label, std::move(message));
}

// Setting exiting first makes later menu and icon events no-ops while the loop winds down.
void app_core::begin_exit(int status) {
    exiting = true;
    remove_trays();
    loop->quit(status);
}

void app_core::dispatch_menu_event(std::string const& id) {
    if (exiting)
        return;
    // The handlers are copied under the lock and called without it, so a handler can take
    // trays_mutex without deadlock.
    std::vector<menu_handler> handlers;
    {
        std::lock_guard lock(trays_mutex);
        handlers = menu_handlers;
    }
    for (auto const& menu_handler : handlers)
        menu_handler(handle(), menu_event{id});
}

void app_core::dispatch_icon_event(std::string const& tray_id, tray_icon_event event) {
    if (exiting)
        return;
    icon_event_handler icon_handler;
    {
        std::lock_guard lock(trays_mutex);
        // If several trays share an id, the last one's handler is used.
        for (auto const& tray : trays)
            if (tray.id == tray_id)
                icon_handler = tray.handler;
    }
    if (icon_handler)
        icon_handler(tray_icon(tray_id, handle()), std::move(event));
}

// Takes the list under the lock and removes outside it; a second call finds an empty list, so
// repeat calls do nothing.
void app_core::remove_trays() {
    std::vector<tray_record> removed;
    {
        std::lock_guard lock(trays_mutex);
        removed.swap(trays);
    }
    for (auto& tray : removed)
        if (tray.native)
            tray.native->remove();
}

} // namespace detail

// app

int app::run_return(run_event_handler handler) {
    auto core = m_core;
    core->run_handler = std::move(handler);
    auto status = core->loop->run([core] {
        // The ready event fires before any window exists.
        run_event ready{run_event::kind::ready, std::nullopt};
        if (core->run_handler)
            core->run_handler(core->handle(), ready);
        // Windows are created before assets are prepared and before the setup hook runs, so the
        // hook can find them by label.
        core->create_configured_windows();
        core->context.assets->prepare_assets();
        if (core->setup) {
            auto outcome = core->setup(core->handle());
            if (outcome.is_error())
                fatal_error(setup_failure(fmt::format("error encountered during setup hook: {}",
                                                      outcome.get_error().text())));
        }
    });
    // The loop's quit status is passed to the handler and returned.
    run_event exit{run_event::kind::exit, status};
    if (core->run_handler)
        core->run_handler(core->handle(), exit);
    // The loop has ended, so posting the clean-up would fail; this is the loop's own thread, where
    // the tray objects may be touched.
    std::call_once(core->cleanup_once, [core] { core->remove_trays(); });
    return status;
}

void app::run(run_event_handler handler) {
    // Never returns: the process ends with the loop's status.
    exit_process(run_return(std::move(handler)));
}

// builder

builder::builder() = default;
builder::builder(builder&&) noexcept = default;
builder& builder::operator=(builder&&) noexcept = default;
builder::~builder() = default;

builder& builder::plugin(std::unique_ptr<shell::plugin> plugin) {
    auto name = plugin->name();
    // The name "core" and the shell's own name are reserved; using either ends the process through
    // broken_invariant.
    if (name == "core" || name == shell_name)
        broken_invariant(fmt::format("plugin name `{}` is reserved by the shell", name));
    m_plugins.push_back(std::move(plugin));
    return *this;
}

builder& builder::setup(setup_hook hook) {
    m_setup = std::move(hook);
    return *this;
}

builder& builder::invoke_handler(command_handler handler) {
    m_handler = std::move(handler);
    return *this;
}

// A failed event loop becomes a returned error, and no plugin is initialized.
result<app> builder::build(app_context context, std::unique_ptr<backend> platform) {
    auto core = std::make_shared<detail::app_core>();
    core->context = std::move(context);
    core->platform = std::move(platform);
    // A fixed web-view runtime folder is a Windows packaging choice; nothing to set here.
    auto loop = core->platform->create_event_loop();
    if (loop.is_error())
        return error(
            fmt::format("Runtime(CreateEventLoop({}))", debug_quoted(loop.get_error().text())));
    core->loop = loop.release_value();
    core->invoke_key = random_invoke_key();
    core->start_arguments = process_arguments();
    core->setup = std::move(m_setup);
    core->handler = std::move(m_handler);
    core->plugins = std::move(m_plugins);
    app_handle handle(core);
    // Plugins start in the order they were added, each with its configuration section or an empty
    // object; the first failure stops the build with an error naming that plugin.
    for (auto const& plugin : core->plugins) {
        auto const& settings = core->context.config.plugins;
        auto found = settings.find(plugin->name());
        auto initialized = plugin->initialize(
            handle, found == settings.end() ? nlohmann::json::object() : found->second);
        if (initialized.is_error())
            return error(fmt::format("PluginInitialization({}, {})", debug_quoted(plugin->name()),
                                     debug_quoted(initialized.get_error().text())));
    }
    return app(core);
}

} // namespace shell
