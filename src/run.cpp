/*
 * Starts the program. run_with registers the updater plugin, the setup hook and the command
 * handler on a shell builder. It then builds the application context on a thread of its own, and
 * finally builds and runs the app. Each failure ends the process: a thread that could not start
 * goes through fatal_error, a failed context exits with status 101, and an app that could not be
 * built goes through fatal_error.
 */
#include "run.hpp"

#include "config/create_context.hpp"
#include "dispatch_command.hpp"
#include "page_assets.hpp"
#include "setup_tray_and_window.hpp"
#include "update/updater_plugin.hpp"

#include <shell/fatal.hpp>
#include <shell/process.hpp>

#include <fmt/format.h>

namespace solvane {

startup_parts default_startup_parts() {
    startup_parts parts;
    // create_thread keeps its default, pthread_create.
    parts.build_context = [](shell::brotli_asset_table assets) {
        return create_context(std::move(assets));
    };
    return parts;
}

void program_entry() {
    run();
}

void run() {
    run_with(default_startup_parts());
}

void run_with(startup_parts parts) {
    shell::builder builder;
    builder.plugin(update::make_updater_plugin());
    builder.setup(setup_tray_and_window);
    builder.invoke_handler(dispatch_command_once);

    auto assets = build_asset_table();
    auto outcome =
        build_context_on_thread(std::move(assets), parts.build_context, parts.create_thread);
    if (outcome.creation_error)
        shell::fatal_error(
            fmt::format("unable to create thread with 8MiB stack: {}", *outcome.creation_error));
    if (!outcome.context) {
        (void)shell::print_error_line(context_failure_message);
        shell::exit_process(101);
    }

    // The builder receives the context only here, after the context thread has been joined.
    auto app = builder.build(std::move(*outcome.context), parts.make_backend());
    if (app.is_error())
        shell::fatal_error(fmt::format("{}: {}", shell_failure_message, app.get_error().text()));
    // The run-event handler is empty: the shell's default reactions apply.
    app.value().run([](shell::app_handle const&, shell::run_event&) {});
}

} // namespace solvane
