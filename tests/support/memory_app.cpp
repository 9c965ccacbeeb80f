#include "memory_app.hpp"

#include "config/create_context.hpp"
#include "dispatch_command.hpp"
#include "page_assets.hpp"
#include "setup_tray_and_window.hpp"
#include "update/updater_plugin.hpp"

#include <shell/startup.hpp>

#include <gtest/gtest.h>

namespace test_support {

shell::memory::simulated_monitor primary_monitor(std::uint32_t width, std::uint32_t height,
                                                 double scale_factor) {
    shell::memory::simulated_monitor monitor;
    monitor.primary = true;
    monitor.info.name = "TEST-1";
    monitor.info.size = {width, height};
    monitor.info.work_area = {{0, 0}, {width, height}};
    monitor.info.scale_factor = scale_factor;
    return monitor;
}

memory_app::memory_app() : memory_app(options{}) {}

memory_app::memory_app(options settings) {
    if (shell::process_arguments().empty()) {
        static char program[] = "solvane";
        static char* arguments[] = {program, nullptr};
        shell::record_executable_and_arguments(1, arguments);
    }
    auto backend = std::make_unique<shell::memory::memory_backend>();
    if (!settings.monitors.empty())
        backend->monitors = settings.monitors;
    if (settings.prepare)
        settings.prepare(*backend);
    m_backend = backend.get();

    shell::builder builder;
    builder.plugin(solvane::update::make_updater_plugin());
    builder.setup(solvane::setup_tray_and_window);
    builder.invoke_handler(solvane::dispatch_command_once);
    auto context = solvane::create_context(solvane::build_asset_table());
    EXPECT_FALSE(context.is_error());
    if (settings.adjust_context)
        settings.adjust_context(context.value());
    auto built = builder.build(context.release_value(), std::move(backend));
    EXPECT_FALSE(built.is_error()) << (built.is_error() ? built.get_error().text() : "");
    m_app.emplace(built.release_value());

    std::promise<int> status;
    m_status = status.get_future();
    m_loop_thread = std::thread([this, status = std::move(status)]() mutable {
        shell::set_current_thread_name("main");
        status.set_value(m_app->run_return([](shell::app_handle const&, shell::run_event&) {}));
    });
    m_backend->loop().wait_until_running();
    // The setup hook has run once the first posted work comes back.
    m_backend->on_loop([] {});
}

memory_app::~memory_app() {
    if (m_status.valid() && m_status.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        m_backend->loop().quit(0);
    m_loop_thread.join();
}

std::optional<int> memory_app::exit_status(std::chrono::milliseconds wait) {
    if (!m_status.valid() || m_status.wait_for(wait) != std::future_status::ready)
        return std::nullopt;
    auto status = m_status.get();
    return status;
}

} // namespace test_support
