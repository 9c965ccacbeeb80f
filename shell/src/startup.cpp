/*
 * Runs process start-up: it reopens missing standard streams, marks the calling thread as main,
 * and records the arguments and either the canonical executable path or the error from finding it.
 * These are kept in globals that current_executable and process_arguments read later.
 */
#include <shell/startup.hpp>

#include <shell/fatal.hpp>
#include <shell/standard_streams.hpp>

#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <optional>
#include <system_error>

namespace shell {

namespace {

// Empty until recording runs, which is how current_executable tells that start-up never recorded a
// path.
std::optional<result<std::filesystem::path>> g_executable;
std::vector<std::string> g_arguments;

} // namespace

void run_startup_hooks(int argc, char** argv) {
    // Streams come first, so any report written later has a descriptor to go to.
    open_missing_standard_streams();
    mark_current_thread_as_main();
    record_executable_and_arguments(argc, argv);
}

void record_executable_and_arguments(int argc, char** argv) {
    std::error_code failure;
    // On Linux, /proc/self/exe is a symbolic link to the running binary, which canonical resolves.
    auto path = std::filesystem::canonical("/proc/self/exe", failure);
    if (failure)
        g_executable = result<std::filesystem::path>(
            error(fmt::format("{} (os error {})", failure.message(), failure.value())));
    else
        g_executable = result<std::filesystem::path>(path);
    g_arguments.assign(argv, argv + argc);
}

result<std::filesystem::path> current_executable() {
    if (!g_executable)
        return error("the path of the running executable was not recorded at start-up");
    return *g_executable;
}

std::vector<std::string> const& process_arguments() {
    return g_arguments;
}

} // namespace shell
