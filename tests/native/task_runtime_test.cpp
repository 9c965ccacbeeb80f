#include <shell/task_runtime.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using shell::task_runtime;

// Tasks that wait until the test lets them go, as a check waits on a server that never answers.
class gate {
  public:
    void wait() {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    void open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    bool wait_for_waiting(int count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 10s, [&] { return m_waiting >= count; });
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_waiting = 0;
    bool m_open = false;
};

bool eventually(std::function<bool()> const& condition) {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(task_runtime, waiting_tasks_never_keep_another_from_starting) {
    struct row {
        unsigned resident;
        int waiting;
    };
    row const rows[] = {{2, 2}, {2, 16}, {8, 16}, {1, 3}};
    for (auto const& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << row.resident << " resident, " << row.waiting << " waiting");
        gate stalled;
        task_runtime runtime(row.resident);
        for (int index = 0; index < row.waiting; ++index)
            (void)runtime.spawn_detached([&stalled] { stalled.wait(); });
        ASSERT_TRUE(stalled.wait_for_waiting(row.waiting));

        std::atomic<bool> ran{false};
        runtime.spawn_detached([&ran] { ran = true; }).wait();
        EXPECT_TRUE(ran);

        stalled.open();
        // The workers beyond the resident ones end once there is nothing left to do.
        EXPECT_TRUE(eventually([&] { return runtime.worker_count() == row.resident; }))
            << runtime.worker_count() << " workers";
    }
}

TEST(task_runtime, tasks_one_after_another_leave_only_the_resident_workers) {
    task_runtime runtime(2);
    std::atomic<int> count{0};
    for (int index = 0; index < 200; ++index)
        runtime.spawn_detached([&count] { ++count; }).wait();
    EXPECT_EQ(count, 200);
    // A task may come while the worker of the one before is still on its way back; the extra
    // worker it then gets ends soon after.
    EXPECT_TRUE(eventually([&] { return runtime.worker_count() == 2; }))
        << runtime.worker_count() << " workers";
}

TEST(task_runtime, queued_tasks_run_before_the_runtime_ends) {
    std::atomic<int> count{0};
    {
        task_runtime runtime(2);
        for (int index = 0; index < 50; ++index)
            (void)runtime.spawn_detached([&count] {
                std::this_thread::sleep_for(1ms);
                ++count;
            });
    }
    EXPECT_EQ(count, 50);
}

// A runtime whose owner says when it is gone: the runtime member goes first, then the signal.
struct owned_runtime {
    struct signal {
        std::shared_ptr<std::promise<void>> gone;
        ~signal() { gone->set_value(); }
    };
    explicit owned_runtime(std::shared_ptr<std::promise<void>> gone, unsigned resident)
        : m_signal{std::move(gone)}, runtime(resident) {}

    signal m_signal;
    task_runtime runtime;
};

TEST(task_runtime, a_runtime_owned_only_by_its_own_task_goes_when_the_task_ends) {
    struct row {
        char const* name;
        unsigned resident;
        // The task lets go of its owner itself, before its captures are released.
        bool lets_go_inside = false;
        bool fails = false;
        // Another task is started from the last one and must still run.
        bool starts_another = false;
        // The task ends at once, perhaps before spawn_detached has returned; often, so that a
        // race of the two shows under the thread sanitizer.
        int ends_at_once_times = 0;
    };
    row const rows[] = {
        {"one resident worker", 1},
        {"several resident workers", 4},
        {"the task lets go of its owner itself", 2, true},
        {"the task fails", 2, false, true},
        {"the task starts another before it ends", 1, false, false, true},
        {"the task ends at once", 2, false, false, false, 500},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        for (int time = 0; time < std::max(row.ends_at_once_times, 1); ++time) {
            // Shared with the workers: a runtime that never goes must not leave them a dangling
            // promise.
            auto gone = std::make_shared<std::promise<void>>();
            auto gone_future = gone->get_future();
            auto started_ran = std::make_shared<std::atomic<bool>>(false);
            auto owner = std::make_shared<owned_runtime>(gone, row.resident);
            auto& runtime = owner->runtime;
            auto go = std::make_shared<gate>();
            (void)runtime.spawn_detached(
                [owner = std::move(owner), go, row, started_ran]() mutable {
                    if (row.ends_at_once_times == 0)
                        go->wait();
                    if (row.starts_another)
                        (void)owner->runtime.spawn_detached([started_ran] { *started_ran = true; });
                    if (row.lets_go_inside)
                        owner.reset();
                    if (row.fails)
                        throw std::runtime_error("the task failed");
                });
            if (row.ends_at_once_times == 0) {
                ASSERT_TRUE(go->wait_for_waiting(1));
                go->open();
            }
            ASSERT_EQ(gone_future.wait_for(2s), std::future_status::ready);
            if (row.starts_another) {
                EXPECT_TRUE(*started_ran);
            }
        }
    }
}

} // namespace
