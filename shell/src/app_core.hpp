#pragma once

#include <shell/app.hpp>

#include <atomic>
#include <map>
#include <mutex>

namespace shell::detail {

struct tray_record {
    std::string id;
    std::unique_ptr<tray_backend> native;
    icon_event_handler handler;
};

struct app_core : std::enable_shared_from_this<app_core> {
    app_context context;
    std::unique_ptr<backend> platform;
    std::unique_ptr<event_loop> loop;
    std::vector<std::unique_ptr<plugin>> plugins;
    setup_hook setup;
    command_handler handler;
    run_event_handler run_handler;
    std::string invoke_key;
    std::vector<std::string> start_arguments;

    std::mutex windows_mutex;
    std::map<std::string, std::shared_ptr<window_slot>> windows;

    std::mutex trays_mutex;
    std::vector<tray_record> trays;
    std::vector<menu_handler> menu_handlers;

    std::mutex state_mutex;
    std::map<std::type_index, std::any> states;

    std::once_flag tasks_once;
    std::unique_ptr<task_runtime> tasks;

    std::once_flag cleanup_once;
    // Set on the loop thread once an exit goes ahead; the loop may still turn for a moment after.
    std::atomic<bool> exiting{false};

    [[nodiscard]] app_handle handle() { return app_handle(shared_from_this()); }

    void create_configured_windows();
    void window_destroyed(std::string const& label);
    void page_message_received(std::string const& label, page_message message);
    void dispatch_menu_event(std::string const& id);
    void dispatch_icon_event(std::string const& tray_id, tray_icon_event event);
    void remove_trays();
    // Ends the loop with this status. The tray icons go at once: while the loop winds down, a
    // click on them must not bring the card back or open a menu.
    void begin_exit(int status);
};

// The scripts every page gets before its own: the invoke channel carrying this process's key,
// then, when the context asks for it, the context's global scripts.
[[nodiscard]] std::vector<std::string> initialization_scripts(app_core const& core);

// The shell's answer to one message from a page, after the invoke-key and permission checks.
void handle_page_message(app_core& core, std::string const& window_label, page_message message);

} // namespace shell::detail
