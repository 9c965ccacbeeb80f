/*
 * Runs the context builder on its own pthread with a set stack size and joins that thread before
 * returning. thread_state lives on the caller's stack and reaches the thread as its void argument;
 * the join keeps it alive for the thread's whole run. A builder error becomes a broken_invariant,
 * and the thread catches it, so the context stays empty.
 */
#include "context_thread.hpp"

#include <shell/debug_text.hpp>
#include <shell/fatal.hpp>

#include <cstring>
#include <fmt/format.h>

namespace solvane {

namespace {

struct thread_state {
    shell::brotli_asset_table assets;
    context_builder builder;
    std::optional<shell::app_context> context;
};

void* context_closure(void* argument) {
    auto& state = *static_cast<thread_state*>(argument);
    // The name is set both in the shell's own records and for the operating system.
    shell::set_current_thread_name(context_thread_name);
    ::pthread_setname_np(::pthread_self(), context_thread_name);
    try {
        auto built = state.builder(std::move(state.assets));
        if (built.is_error())
            shell::broken_invariant(built.get_error().text());
        state.context.emplace(built.release_value());
    } catch (shell::invariant_failure const&) {
        // Reported by this thread already; the joining thread sees no context.
    }
    return nullptr;
}

} // namespace

context_thread_outcome build_context_on_thread(shell::brotli_asset_table assets,
                                               context_builder builder,
                                               thread_creator create_thread) {
    thread_state state{std::move(assets), std::move(builder), std::nullopt};
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setstacksize(&attributes, context_thread_stack_size);
    pthread_t thread;
    auto failure = create_thread(&thread, &attributes, context_closure, &state);
    ::pthread_attr_destroy(&attributes);
    // A non-zero return is the error number. It is reported with strerror's text, and there is no
    // thread to join.
    if (failure != 0)
        return {fmt::format("Os {{ code: {}, message: {} }}", failure,
                            shell::debug_quoted(std::strerror(failure))),
                std::nullopt};
    ::pthread_join(thread, nullptr);
    // Moving the context out only after the join means the thread has finished writing it.
    return {std::nullopt, std::move(state.context)};
}

} // namespace solvane
