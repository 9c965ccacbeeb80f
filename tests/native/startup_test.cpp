/*
 * Drives the program's start-up through run_with with an in-memory backend, each case inside
 * EXPECT_EXIT because every start-up path ends the process. Cases replace single members of
 * startup_parts, such as thread creation, context building or the backend, to check the exit
 * status and message of each failure. Others check that the context builder runs on an 8 MiB
 * thread, how the start-up hooks repair missing standard streams, and that closing the last window
 * exits with 0. In each child the hooks run before run_with, as start does.
 */
#include "config/create_context.hpp"
#include "page_assets.hpp"
#include "run.hpp"

#include <shell/memory_backend.hpp>
#include <shell/process.hpp>
#include <shell/startup.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

solvane::startup_parts memory_parts() {
    auto parts = solvane::default_startup_parts();
    // Only the backend factory changes; every other part keeps its default.
    parts.make_backend = [] {
        return std::unique_ptr<shell::backend>(std::make_unique<shell::memory::memory_backend>());
    };
    return parts;
}

// Every start-up road ends the process, so each runs in a child process of its own.
void run_startup_hooks_only() {
    // argv needs non-const char arrays, so the name lives in a writable buffer.
    char program[] = "solvane";
    char* arguments[] = {program, nullptr};
    shell::run_startup_hooks(1, arguments);
}

void start(solvane::startup_parts parts) {
    run_startup_hooks_only();
    solvane::run_with(std::move(parts));
}

TEST(startup, a_thread_that_cannot_be_created_ends_with_101) {
    auto parts = memory_parts();
    // Returning EAGAIN mimics a refused pthread_create; on Linux its number is 11, which the
    // expected message contains along with its system text.
    parts.create_thread = [](pthread_t*, pthread_attr_t const*, void* (*)(void*), void*) {
        return EAGAIN;
    };
    EXPECT_EXIT(start(parts), ::testing::ExitedWithCode(101),
                "thread 'main' failed at .*\nunable to create thread with 8MiB stack: Os \\{ code: "
                "11, message: "
                "\"Resource temporarily unavailable\" \\}");
}

TEST(startup, a_context_that_fails_to_build_ends_with_101_and_the_fixed_line) {
    auto parts = memory_parts();
    // Building with the version text "1.0" fails here, and the test expects the failure on the
    // context-builder thread followed by the fixed closing line.
    parts.build_context = [](shell::brotli_asset_table assets) {
        return solvane::create_context_with_version(std::move(assets), "1.0");
    };
    EXPECT_EXIT(start(parts), ::testing::ExitedWithCode(101),
                "thread 'context-builder' failed at .*\n.*\nThe application context failed during "
                "its creation.");
}

TEST(startup, the_context_is_built_on_a_thread_with_an_8_mib_stack) {
    std::size_t stack_size = 0;
    std::string thread_name;
    // The builder runs on the new thread and reads that thread's actual stack size and name
    // through pthread_getattr_np.
    auto builder = [&](shell::brotli_asset_table assets) {
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stack_size);
        pthread_attr_destroy(&attributes);
        thread_name = shell::current_thread_name();
        return solvane::create_context(std::move(assets));
    };
    // Called directly, not in a child, because this function returns an outcome instead of ending
    // the process.
    auto outcome = solvane::build_context_on_thread(solvane::build_asset_table(), builder);
    EXPECT_FALSE(outcome.creation_error.has_value());
    EXPECT_TRUE(outcome.context.has_value());
    // 8 MiB is 8 * 1024 * 1024 = 8388608 bytes.
    EXPECT_EQ(stack_size, 8u * 1024 * 1024);
    EXPECT_EQ(thread_name, "context-builder");
}

TEST(startup, update_settings_that_fail_the_check_end_with_101_before_any_window) {
    struct row {
        char const* description;
        nlohmann::json settings;
        char const* message;
    };
    // The plain-http row needs the full sentence; the missing-key row only needs "pubkey" to
    // appear after the plugin-error prefix.
    std::vector<row> const rows = {
        {"plain http endpoint",
         {{"endpoints", {"http://updates.example.test/latest.json"}}, {"pubkey", "a2V5"}},
         "The configured updater endpoint must use a secure protocol like `https`."},
        {"no public key", {{"endpoints", {"https://updates.example.test/latest.json"}}}, "pubkey"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.description);
        auto parts = memory_parts();
        auto settings = row.settings;
        parts.build_context =
            [settings](shell::brotli_asset_table assets) -> shell::result<shell::app_context> {
            auto context = TRY(solvane::create_context(std::move(assets)));
            // The default context is built first, then its updater plugin settings are replaced,
            // so only the settings under test differ.
            context.config.plugins["updater"] = settings;
            return context;
        };
        EXPECT_EXIT(
            start(parts), ::testing::ExitedWithCode(101),
            std::string(
                "error while running the application: PluginInitialization\\(\"updater\", .*") +
                row.message);
    }
}

TEST(startup, an_event_loop_that_cannot_be_created_ends_with_101) {
    auto parts = memory_parts();
    parts.make_backend = [] {
        auto backend = std::make_unique<shell::memory::memory_backend>();
        backend->fail_event_loop = true;
        return std::unique_ptr<shell::backend>(std::move(backend));
    };
    EXPECT_EXIT(start(parts), ::testing::ExitedWithCode(101),
                "error while running the application: .*simulated failure of create_event_loop");
}

bool is_null_device(int descriptor) {
    struct stat null_device {};
    struct stat found {};
    // Both must be character devices with the same device number; a regular file or a pipe on that
    // descriptor fails the check.
    return ::stat("/dev/null", &null_device) == 0 && ::fstat(descriptor, &found) == 0 &&
           S_ISCHR(found.st_mode) && found.st_rdev == null_device.st_rdev;
}

// Ends the child process with 0 when every stream closed before the start-up hooks is the null
// device after them, a file opened next takes none of their numbers, and lines to them are
// dropped without an error.
[[noreturn]] void start_without(std::vector<int> const& closed) {
    // Closing the streams before the hooks recreates a launcher that started the program without
    // them.
    for (int descriptor : closed)
        ::close(descriptor);
    run_startup_hooks_only();
    for (int descriptor : closed) {
        if (!is_null_device(descriptor))
            std::_Exit(2);
    }
    // With 0 to 2 all filled, the next open must get a number above 2; exit codes 2, 3 and 4 tell
    // which check failed.
    if (::open("/dev/null", O_RDONLY | O_CLOEXEC) <= STDERR_FILENO)
        std::_Exit(3);
    for (int descriptor : closed) {
        auto written = descriptor == STDOUT_FILENO   ? shell::print_line("dropped")
                       : descriptor == STDERR_FILENO ? shell::print_error_line("dropped")
                                                     : shell::ok();
        if (written.is_error())
            std::_Exit(4);
    }
    std::_Exit(0);
}

// A launcher may start the program without some of its standard streams: the next file or
// connection opened would take the number, and a line meant for the stream would land in it.
TEST(startup, a_standard_stream_the_process_lacks_gets_the_null_device) {
    struct row {
        char const* name;
        std::vector<int> closed;
    };
    row const rows[] = {
        {"standard error", {STDERR_FILENO}},
        {"standard output", {STDOUT_FILENO}},
        {"standard input", {STDIN_FILENO}},
        {"output and error", {STDOUT_FILENO, STDERR_FILENO}},
        {"all three", {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        // The empty pattern accepts any output; only the exit status decides.
        EXPECT_EXIT(start_without(row.closed), ::testing::ExitedWithCode(0), "");
    }
}

// Ends the child process with 0 when a line still reaches the pipe that standard output was.
[[noreturn]] void start_with_output_to_a_pipe() {
    int ends[2];
    // dup2 makes standard output the pipe's write end, so the hooks see a stream that is present.
    if (::pipe(ends) != 0 || ::dup2(ends[1], STDOUT_FILENO) < 0)
        std::_Exit(2);
    run_startup_hooks_only();
    if (shell::print_line("kept").is_error())
        std::_Exit(3);
    std::string received(5, ' ');
    // The line and its newline are exactly five bytes, "kept\n".
    if (::read(ends[0], received.data(), received.size()) != 5 || received != "kept\n")
        std::_Exit(4);
    // Exit 5 means standard error was swapped for the null device although the process already had
    // it.
    std::_Exit(is_null_device(STDERR_FILENO) ? 5 : 0);
}

TEST(startup, streams_the_process_has_are_left_as_they_are) {
    EXPECT_EXIT(start_with_output_to_a_pipe(), ::testing::ExitedWithCode(0), "");
}

TEST(startup, closing_the_only_window_ends_the_process_with_0) {
    auto parts = memory_parts();
    parts.make_backend = [] {
        auto backend = std::make_unique<shell::memory::memory_backend>();
        auto* simulated = backend.get();
        // The detached thread waits until the event loop runs and then closes the "main" window
        // from outside, which the test expects to end the process with status 0.
        std::thread([simulated] {
            simulated->wait_for_loop().wait_until_running();
            simulated->close_window_externally("main");
        }).detach();
        return std::unique_ptr<shell::backend>(std::move(backend));
    };
    EXPECT_EXIT(start(parts), ::testing::ExitedWithCode(0), "");
}

} // namespace
