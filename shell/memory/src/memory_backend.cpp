/*
 * Implements the in-memory backend. Each created window or tray gets a shared record that holds
 * its settings, setup, callbacks and simulated state; the backend keeps the record in its maps,
 * and the memory_window or memory_tray handle given to the shell changes that same record.
 * Test-facing calls reach the records through on_loop, which runs work on the loop thread and
 * blocks the caller until it is done, so while the loop runs only that thread touches them.
 * Failures come from flags read at creation and from a set of named window operations checked
 * before each operation. create_event_loop must run before any test call, since loop()
 * dereferences the stored pointer.
 */
#include <shell/memory_backend.hpp>

#include <fmt/format.h>

#include <regex>

namespace shell::memory {

// Shared by the backend's map and the window handle, so the state stays readable after the shell
// drops the handle, with exists then false.
struct memory_backend::window_record {
    window_settings settings;
    webview_setup setup;
    window_events events;
    window_state state;
};

struct memory_backend::tray_record {
    tray_spec description;
    tray_events events;
    bool removed = false;
};

namespace {

// The single error text every simulated failure carries, naming the operation that failed.
error simulated_failure(std::string_view operation) {
    return error(fmt::format("simulated failure of {}", operation));
}

} // namespace

class memory_window final : public window_backend {
  public:
    memory_window(memory_backend& owner, std::shared_ptr<memory_backend::window_record> record)
        : m_owner(owner), m_record(std::move(record)) {}

    // The record stays in the backend's map, so marking it here is how window() reports the window
    // as gone.
    ~memory_window() override { m_record->state.exists = false; }

    std::string const& label() const override { return m_record->settings.label; }

    // Each operation runs check first, so an operation made to fail returns its error and leaves
    // the simulated state untouched.
    result<void> set_logical_size(logical_size size) override {
        TRY(check("set_logical_size"));
        m_record->state.size = to_physical(size, m_record->state.scale_factor);
        return ok();
    }
    result<void> set_logical_position(logical_position position) override {
        TRY(check("set_logical_position"));
        m_record->state.position = to_physical(position, m_record->state.scale_factor);
        // moves counts only successful position changes, which lets a test tell whether the shell
        // moved the window.
        ++m_record->state.moves;
        return ok();
    }
    result<void> show() override {
        TRY(check("show"));
        m_record->state.visible = true;
        return ok();
    }
    result<void> hide() override {
        TRY(check("hide"));
        m_record->state.visible = false;
        // Hiding a window also takes its focus.
        m_record->state.focused = false;
        return ok();
    }
    result<void> focus() override {
        TRY(check("focus"));
        // Focusing a hidden window succeeds but changes nothing.
        if (m_record->state.visible)
            m_record->state.focused = true;
        return ok();
    }
    result<bool> is_visible() override {
        TRY(check("is_visible"));
        return m_record->state.visible;
    }
    result<physical_size> outer_physical_size() override {
        TRY(check("outer_physical_size"));
        return m_record->state.size;
    }
    result<double> scale_factor() override {
        TRY(check("scale_factor"));
        return m_record->state.scale_factor;
    }
    // areas is built in the same order as monitors, so the index desktop_origin_monitor returns
    // points back into monitors. Only the first monitor marked primary is passed on. When no
    // monitor is chosen, the result is an empty optional rather than an error.
    result<std::optional<monitor_info>> primary_monitor() override {
        TRY(check("primary_monitor"));
        std::vector<physical_rect> areas;
        std::optional<std::size_t> primary;
        for (auto const& monitor : m_owner.monitors) {
            if (monitor.primary && !primary)
                primary = areas.size();
            areas.push_back({monitor.info.position, monitor.info.size});
        }
        auto const chosen = desktop_origin_monitor(areas, primary);
        if (!chosen)
            return std::optional<monitor_info>();
        return std::optional<monitor_info>(m_owner.monitors[*chosen].info);
    }
    result<void> set_topmost(bool topmost) override {
        TRY(check("set_topmost"));
        m_record->state.topmost = topmost;
        return ok();
    }
    result<void> begin_drag_move() override {
        TRY(check("begin_drag_move"));
        ++m_record->state.drag_moves;
        return ok();
    }
    // Runs no check, so it cannot be made to fail; a second call, or a call after an external
    // close, returns early and fires destroyed only once.
    void close() override {
        if (!m_record->state.exists)
            return;
        // Destroys the native window; the shell then drops this object.
        m_record->state.exists = false;
        if (m_record->events.destroyed)
            m_record->events.destroyed(m_record->settings.label);
    }

  private:
    // Reads the shared failing set, which the test thread may change at the same time.
    result<void> check(std::string const& operation) {
        if (m_owner.operation_fails(operation))
            return simulated_failure(operation);
        return ok();
    }

    memory_backend& m_owner;
    std::shared_ptr<memory_backend::window_record> m_record;
};

class memory_tray final : public tray_backend {
  public:
    explicit memory_tray(std::shared_ptr<memory_backend::tray_record> record)
        : m_record(std::move(record)) {}
    void remove() override { m_record->removed = true; }

  private:
    std::shared_ptr<memory_backend::tray_record> m_record;
};

// Starts with one primary monitor, 1920 by 1080, whose work area leaves 40 pixels free at the
// bottom (1080 − 1040).
memory_backend::memory_backend() {
    simulated_monitor primary;
    primary.primary = true;
    primary.info.name = "SIM-1";
    primary.info.size = {1920, 1080};
    primary.info.work_area = {{0, 0}, {1920, 1040}};
    monitors.push_back(primary);
}

// Guarded by a mutex because tests add operations from their own thread while the loop thread
// checks them.
void memory_backend::fail_window_operation(std::string operation) {
    std::lock_guard lock(m_failing_mutex);
    m_failing_operations.insert(std::move(operation));
}

bool memory_backend::operation_fails(std::string const& operation) {
    std::lock_guard lock(m_failing_mutex);
    return m_failing_operations.contains(operation);
}

// Requires create_event_loop to have run; before that the stored pointer is null.
memory_loop& memory_backend::loop() {
    return *m_loop.load();
}

// Polls once a millisecond for up to 10000 attempts, about ten seconds, then calls loop() whether
// or not the loop has appeared.
memory_loop& memory_backend::wait_for_loop() {
    for (int attempt = 0; attempt < 10000 && !m_loop.load(); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return loop();
}

// On the loop thread the work runs at once, since posting it and waiting there would block the
// loop on itself. Elsewhere it is posted and the caller blocks until it has run. The work sits in
// a shared object so that it is still on hand if the post is refused.
void memory_backend::on_loop(std::function<void()> work) {
    auto* loop = m_loop.load();
    if (loop->is_loop_thread()) {
        work();
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    auto shared = std::make_shared<std::function<void()>>(std::move(work));
    if (!loop->post([shared, done] {
            (*shared)();
            done->set_value();
        })) {
        // The loop has ended: nothing else touches the simulated state any more.
        (*shared)();
        return;
    }
    // If the loop quits with this work still queued, the queue is cleared and the promise is
    // destroyed unset; get then throws future_error, and catching it lets the caller return
    // instead of waiting forever.
    try {
        finished.get();
    } catch (std::future_error const&) {
    }
}

// Returns a copy; for an unknown label it is a default state whose exists is false.
window_state memory_backend::window(std::string const& label) {
    window_state state;
    on_loop([&] {
        auto found = m_windows.find(label);
        if (found != m_windows.end())
            state = found->second->state;
    });
    return state;
}

std::vector<tray_state> memory_backend::trays() {
    std::vector<tray_state> states;
    on_loop([&] {
        for (auto const& tray : m_trays)
            states.push_back({tray->description, tray->removed});
    });
    return states;
}

// Takes the alphanumeric key from the first initialization script that matches the pattern; the
// result is empty when the window is unknown or no script holds a key.
std::string memory_backend::invoke_key(std::string const& label) {
    std::string key;
    on_loop([&] {
        auto found = m_windows.find(label);
        if (found == m_windows.end())
            return;
        // Read the key out of the injected channel script, as the page itself gets it.
        static std::regex const pattern("const key = \"([A-Za-z0-9]+)\";");
        for (auto const& script : found->second->setup.initialization_scripts) {
            std::smatch match;
            if (std::regex_search(script, match, pattern)) {
                key = match[1];
                return;
            }
        }
    });
    return key;
}

served_asset memory_backend::request_asset(std::string const& label, std::string const& path) {
    served_asset asset;
    on_loop([&] {
        auto found = m_windows.find(label);
        if (found != m_windows.end())
            asset = found->second->setup.serve_asset(path);
    });
    return asset;
}

// The reply callback sets answered and fills the promise. Because on_loop waits until the handler
// has returned, a reply given while the message is handled is already in place when answered is
// read.
std::optional<page_reply> memory_backend::send_page_message(std::string const& label,
                                                            std::string body, std::string origin) {
    auto answer = std::make_shared<std::promise<page_reply>>();
    auto future = answer->get_future();
    auto answered = std::make_shared<bool>(false);
    on_loop([&] {
        auto found = m_windows.find(label);
        // Messages for an unknown or destroyed window are never delivered, so the caller gets no
        // reply.
        if (found == m_windows.end() || !found->second->state.exists)
            return;
        page_message message{std::move(body), std::move(origin),
                             [answer, answered](bool success, nlohmann::json value) {
                                 *answered = true;
                                 answer->set_value(page_reply{success, std::move(value)});
                             }};
        found->second->events.page_message_received(label, std::move(message));
    });
    // Replies are given on the loop thread while the message is handled; nothing later answers.
    if (!*answered)
        return std::nullopt;
    // The value is already set here, so get returns without waiting.
    return future.get();
}

std::optional<page_reply> memory_backend::invoke(std::string const& label, std::string const& name,
                                                 nlohmann::json arguments, std::string origin) {
    // Carries the key the page itself would send, so the shell handles the message as coming from
    // the page.
    nlohmann::json message{
        {"key", invoke_key(label)}, {"cmd", name}, {"args", std::move(arguments)}};
    return send_page_message(label, message.dump(), std::move(origin));
}

// Only the first tray that is not removed and has a menu handler gets the choice; with no such
// tray nothing happens.
void memory_backend::choose_menu_entry(std::string const& id) {
    on_loop([&] {
        for (auto const& tray : m_trays)
            if (!tray->removed && tray->events.menu_chosen) {
                tray->events.menu_chosen(id);
                return;
            }
    });
}

void memory_backend::send_tray_event(tray_icon_event event) {
    on_loop([&] {
        for (auto const& tray : m_trays)
            if (!tray->removed && tray->events.icon_event) {
                tray->events.icon_event(event);
                return;
            }
    });
}

// Marks the window gone and fires destroyed directly, without going through the shell's handle; a
// window that is already gone is ignored.
void memory_backend::close_window_externally(std::string const& label) {
    on_loop([&] {
        auto found = m_windows.find(label);
        if (found != m_windows.end() && found->second->state.exists) {
            found->second->state.exists = false;
            found->second->events.destroyed(label);
        }
    });
}

// Keeps a raw pointer for the test-facing calls, while ownership goes to the shell through the
// returned pointer.
result<std::unique_ptr<event_loop>> memory_backend::create_event_loop() {
    if (fail_event_loop)
        return simulated_failure("create_event_loop");
    auto loop = std::make_unique<memory_loop>();
    m_loop = loop.get();
    return std::unique_ptr<event_loop>(std::move(loop));
}

result<std::unique_ptr<window_backend>>
memory_backend::create_window(window_settings const& settings, webview_setup setup,
                              window_events events) {
    if (fail_window_creation)
        return simulated_failure("create_window");
    auto record = std::make_shared<window_record>();
    record->settings = settings;
    record->setup = std::move(setup);
    record->events = std::move(events);
    auto& state = record->state;
    state.exists = true;
    // If several monitors are marked primary, the last one's scale factor is used; with none, the
    // window keeps 1.0.
    for (auto const& monitor : monitors)
        if (monitor.primary)
            state.scale_factor = monitor.info.scale_factor;
    state.size = to_physical(logical_size{settings.width, settings.height}, state.scale_factor);
    state.visible = settings.visible;
    state.focused = settings.visible && settings.focus;
    state.topmost = settings.always_on_top;
    state.decorations = settings.decorations;
    state.resizable = settings.resizable;
    state.transparent = settings.transparent;
    state.title = settings.title;
    state.initialization_scripts = record->setup.initialization_scripts;
    // A second window with the same label replaces the earlier record in the map.
    m_windows[settings.label] = record;
    return std::unique_ptr<window_backend>(std::make_unique<memory_window>(*this, record));
}

// The counter rises on every call, failing ones included, so fail_menu_entry_at is a zero-based
// call index over the backend's life: with 2, the third call fails and the fourth succeeds.
result<void> memory_backend::create_menu_entry(menu_entry const&) {
    auto index = m_menu_entries_made++;
    if (fail_menu_entry_at && *fail_menu_entry_at == index)
        return simulated_failure("create_menu_entry");
    return ok();
}

result<void> memory_backend::create_menu(std::vector<menu_entry> const&) {
    if (fail_menu)
        return simulated_failure("create_menu");
    return ok();
}

result<std::unique_ptr<tray_backend>> memory_backend::create_tray(tray_spec description,
                                                                  tray_events events) {
    if (fail_tray)
        return simulated_failure("create_tray");
    auto record = std::make_shared<tray_record>();
    record->description = std::move(description);
    record->events = std::move(events);
    // Trays stay in this list after removal; only their flag changes, so trays() still reports
    // them.
    m_trays.push_back(record);
    return std::unique_ptr<tray_backend>(std::make_unique<memory_tray>(record));
}

} // namespace shell::memory

namespace shell {

// In this build, the default backend is the in-memory one.
std::unique_ptr<backend> make_default_backend() {
    return std::make_unique<memory::memory_backend>();
}

} // namespace shell
