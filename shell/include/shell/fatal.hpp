#pragma once

#include <exception>
#include <source_location>
#include <string>
#include <string_view>

namespace shell {

// Carries a broken invariant from the place that met it to the boundary of its thread or task,
// where the thread or task ends. The report has already been written when this is thrown.
class invariant_failure : public std::exception {
  public:
    explicit invariant_failure(std::string report) : m_report(std::move(report)) {}
    char const* what() const noexcept override { return m_report.c_str(); }

  private:
    std::string m_report;
};

// Name of the calling thread as the reports print it. The main thread is "main"; threads the
// shell starts name themselves; any other thread is "<unnamed>".
void set_current_thread_name(std::string name);
[[nodiscard]] std::string const& current_thread_name();
void mark_current_thread_as_main();
[[nodiscard]] bool is_main_thread();

// "thread '<name>' failed at <file>:<line>:<column>:\n<message>"
[[nodiscard]] std::string format_failure_report(std::string_view message,
                                                std::source_location location);

// Writes the report to standard error. On the main thread the process then ends with status 101;
// on any other thread an invariant_failure unwinds to the thread's or task's boundary.
[[noreturn]] void broken_invariant(std::string_view message,
                                   std::source_location location = std::source_location::current());

// A failure that ends the process with status 101 from whatever thread meets it: start-up and
// shell-build failures.
[[noreturn]] void fatal_error(std::string_view message,
                              std::source_location location = std::source_location::current());

} // namespace shell
