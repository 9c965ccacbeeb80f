/*
 * Keeps a name and a main-thread flag for each thread. It uses them to report failures on standard
 * error as "thread 'name' failed at file:line:column:" followed by the message. On the main thread
 * a broken invariant ends the process with status 101. On any other thread it throws
 * invariant_failure carrying the report, so only that thread's work unwinds. A fatal error always
 * exits with 101.
 */
#include <shell/fatal.hpp>

#include <shell/process.hpp>

#include <fmt/format.h>

#include <cstdio>

namespace shell {

namespace {

// Every thread starts unnamed and not main until it is named or marked.
thread_local std::string t_thread_name = "<unnamed>";
thread_local bool t_is_main = false;

} // namespace

void set_current_thread_name(std::string name) {
    t_thread_name = std::move(name);
}

std::string const& current_thread_name() {
    return t_thread_name;
}

void mark_current_thread_as_main() {
    t_is_main = true;
    t_thread_name = "main";
}

bool is_main_thread() {
    return t_is_main;
}

std::string format_failure_report(std::string_view message, std::source_location location) {
    return fmt::format("thread '{}' failed at {}:{}:{}:\n{}", current_thread_name(),
                       location.file_name(), location.line(), location.column(), message);
}

void broken_invariant(std::string_view message, std::source_location location) {
    auto report = format_failure_report(message, location);
    (void)print_error_line(report);
    if (is_main_thread())
        exit_process(101);
    throw invariant_failure(std::move(report));
}

void fatal_error(std::string_view message, std::source_location location) {
    (void)print_error_line(format_failure_report(message, location));
    exit_process(101);
}

} // namespace shell
