#pragma once

#include <shell/brotli_asset_table.hpp>
#include <shell/context.hpp>
#include <shell/result.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <pthread.h>

namespace solvane {

inline constexpr std::size_t context_thread_stack_size = 8 * 1024 * 1024;
inline constexpr char const* context_thread_name = "context-builder";

using context_builder = std::function<shell::result<shell::app_context>(shell::brotli_asset_table)>;
// pthread_create's shape, so that a test can make thread creation fail.
using thread_creator =
    std::function<int(pthread_t*, pthread_attr_t const*, void* (*)(void*), void*)>;

struct context_thread_outcome {
    // Set when the thread could not be created: the operating-system error in its debug form.
    std::optional<std::string> creation_error;
    // Empty when the body ended by a fatal error (already reported by that thread).
    std::optional<shell::app_context> context;
};

// Builds the context on a thread of its own with an 8 MiB stack and waits for it.
[[nodiscard]] context_thread_outcome
build_context_on_thread(shell::brotli_asset_table assets, context_builder builder,
                        thread_creator create_thread = pthread_create);

} // namespace solvane
