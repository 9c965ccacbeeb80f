/*
 * Tests shell::result: TRY passes on the first error in a chain of calls, and MUST on a failed
 * result throws an invariant_failure naming the thread on a worker, while on the main thread it
 * ends the process with status 101.
 */
#include <shell/process.hpp>
#include <shell/result.hpp>

#include <gtest/gtest.h>

#include <thread>

namespace {

shell::result<int> half(int value) {
    if (value % 2 != 0)
        return shell::error("odd value");
    return value / 2;
}

shell::result<int> quarter(int value) {
    auto first = TRY(half(value));
    return TRY(half(first));
}

TEST(result, try_propagates_the_first_error) {
    // 8 halves to 4 and then 2; 6 gives 3, so the second half fails; 3 already fails at the first
    // half.
    EXPECT_EQ(quarter(8).value(), 2);
    EXPECT_EQ(quarter(6).get_error().text(), "odd value");
    EXPECT_EQ(quarter(3).get_error().text(), "odd value");
}

TEST(result, broken_invariant_off_the_main_thread_unwinds_to_its_boundary) {
    std::string caught;
    std::thread worker([&] {
        shell::set_current_thread_name("worker");
        try {
            MUST(half(3));
        } catch (shell::invariant_failure const& failure) {
            caught = failure.what();
        }
    });
    worker.join();
    // The message has the thread name, then the source location, then the error text after a
    // newline.
    EXPECT_TRUE(caught.starts_with("thread 'worker' failed at ")) << caught;
    EXPECT_TRUE(caught.ends_with(":\nodd value")) << caught;
}

TEST(result, broken_invariant_on_the_main_thread_ends_with_status_101) {
    EXPECT_EXIT(
        {
            shell::mark_current_thread_as_main();
            MUST(half(5));
        },
        ::testing::ExitedWithCode(101),
        "thread 'main' failed at .*result_test.cpp:[0-9]+:[0-9]+:\nodd value");
}

} // namespace
