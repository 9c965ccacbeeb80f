#include <shell/task_runtime.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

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

} // namespace
