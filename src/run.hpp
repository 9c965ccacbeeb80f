#pragma once

#include "context_thread.hpp"

#include <shell/app.hpp>
#include <shell/backend.hpp>

#include <functional>
#include <memory>
#include <string_view>

namespace solvane {

inline constexpr std::string_view context_failure_message =
    "The application context failed during its creation.";
inline constexpr std::string_view shell_failure_message = "error while running the application";

// What start-up takes from the platform; tests put in the in-memory backend and failing parts.
struct startup_parts {
    std::function<std::unique_ptr<shell::backend>()> make_backend = shell::make_default_backend;
    context_builder build_context;
    thread_creator create_thread = pthread_create;
};

[[nodiscard]] startup_parts default_startup_parts();

void program_entry();
// Never returns: every way out ends the process.
[[noreturn]] void run();
[[noreturn]] void run_with(startup_parts parts);

} // namespace solvane
