#pragma once

#include <shell/backend.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

// An in-memory backend that tests drive: simulated monitors, windows with logical and physical
// sizes, stacking and visibility, tray icons and page messages, under the same loop and posting
// rules as a real backend.
namespace shell::memory {

class memory_loop final : public event_loop {
  public:
    [[nodiscard]] bool is_loop_thread() const override;
    bool post(std::function<void()> work) override;
    int run(std::function<void()> on_ready) override;
    void quit(int status) override;

    // Blocks until the loop has started running.
    void wait_until_running();

  private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_queue;
    std::thread::id m_thread;
    bool m_running = false;
    bool m_ended = false;
    std::optional<int> m_quit_status;
};

struct simulated_monitor {
    monitor_info info;
    bool primary = false;
};

struct window_state {
    bool exists = false;
    physical_size size;
    physical_position position;
    double scale_factor = 1.0;
    bool visible = false;
    bool topmost = false;
    bool focused = false;
    bool decorations = true;
    bool resizable = true;
    bool transparent = false;
    std::string title;
    int drag_moves = 0;
    int moves = 0;
    std::vector<std::string> initialization_scripts;
};

struct tray_state {
    tray_spec description;
    bool removed = false;
};

struct page_reply {
    bool success = false;
    nlohmann::json value;
};

class memory_backend final : public backend {
  public:
    memory_backend();

    // Set before the shell is built.
    std::string served_origin = "solvane://localhost";
    std::vector<simulated_monitor> monitors;
    bool fail_event_loop = false;
    bool fail_window_creation = false;
    std::optional<std::size_t> fail_menu_entry_at;
    bool fail_menu = false;
    bool fail_tray = false;
    // Operation names ("set_logical_size", "outer_physical_size", ...) that fail from now on.
    void fail_window_operation(std::string operation);

    // Test-facing calls, from the test's own thread while the loop runs on another.
    [[nodiscard]] memory_loop& loop();
    // For a test thread that starts before the shell is built: waits until the loop exists.
    [[nodiscard]] memory_loop& wait_for_loop();
    void on_loop(std::function<void()> work);
    [[nodiscard]] window_state window(std::string const& label);
    [[nodiscard]] std::vector<tray_state> trays();
    [[nodiscard]] std::string invoke_key(std::string const& label);
    [[nodiscard]] served_asset request_asset(std::string const& label, std::string const& path);
    // A page message as the web view would deliver it; empty when the shell gave no answer.
    [[nodiscard]] std::optional<page_reply> send_page_message(std::string const& label,
                                                              std::string body, std::string origin);
    // A command as the page's bridge sends it, with this process's invoke key.
    [[nodiscard]] std::optional<page_reply>
    invoke(std::string const& label, std::string const& name,
           nlohmann::json arguments = nlohmann::json::object(),
           std::string origin = "solvane://localhost");
    void choose_menu_entry(std::string const& id);
    void send_tray_event(tray_icon_event event);
    // The user closes the window by other means than the page (a window manager's close).
    void close_window_externally(std::string const& label);

    // backend
    [[nodiscard]] std::string page_origin() const override { return served_origin; }
    result<std::unique_ptr<event_loop>> create_event_loop() override;
    result<std::unique_ptr<window_backend>> create_window(window_settings const& settings,
                                                          webview_setup setup,
                                                          window_events events) override;
    result<void> create_menu_entry(menu_entry const& entry) override;
    result<void> create_menu(std::vector<menu_entry> const& entries) override;
    result<std::unique_ptr<tray_backend>> create_tray(tray_spec description,
                                                      tray_events events) override;

    struct window_record;
    struct tray_record;

  private:
    std::atomic<memory_loop*> m_loop = nullptr;
    std::size_t m_menu_entries_made = 0;
    std::map<std::string, std::shared_ptr<window_record>> m_windows;
    std::vector<std::shared_ptr<tray_record>> m_trays;
    std::set<std::string> m_failing_operations;
    std::mutex m_failing_mutex;

    friend class memory_window;
    [[nodiscard]] bool operation_fails(std::string const& operation);
};

} // namespace shell::memory
