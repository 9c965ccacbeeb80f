#pragma once

#include <shell/app.hpp>
#include <shell/memory_backend.hpp>

#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace test_support {

// The real program (context, setup hook, command handler, update component) on the in-memory
// backend, its event loop running on a thread of its own as the program's main thread would.
class memory_app {
  public:
    struct options {
        std::vector<shell::memory::simulated_monitor> monitors;
        // Failures and other settings of the backend before the shell is built.
        std::function<void(shell::memory::memory_backend&)> prepare;
        // Changes to the compiled-in context, such as update settings that name a local server.
        std::function<void(shell::app_context&)> adjust_context;
    };

    memory_app();
    explicit memory_app(options settings);
    ~memory_app();

    [[nodiscard]] shell::memory::memory_backend& backend() { return *m_backend; }
    [[nodiscard]] shell::app_handle handle() const { return m_app->handle(); }
    [[nodiscard]] shell::memory::window_state window() { return m_backend->window("main"); }
    [[nodiscard]] std::optional<shell::memory::page_reply>
    invoke(std::string const& name, nlohmann::json arguments = nlohmann::json::object()) {
        return m_backend->invoke("main", name, std::move(arguments));
    }
    // The loop's exit status, once it has ended (bounded wait).
    [[nodiscard]] std::optional<int>
    exit_status(std::chrono::milliseconds wait = std::chrono::seconds(10));

  private:
    shell::memory::memory_backend* m_backend = nullptr;
    std::optional<shell::app> m_app;
    std::future<int> m_status;
    std::thread m_loop_thread;
};

[[nodiscard]] shell::memory::simulated_monitor
primary_monitor(std::uint32_t width, std::uint32_t height, double scale_factor);

} // namespace test_support
