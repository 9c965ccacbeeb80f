#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace shell {

// Refers to a started task. Dropping it detaches the task: it runs to its end and nobody hears of
// it.
class task_handle {
  public:
    explicit task_handle(std::shared_future<void> done) : m_done(std::move(done)) {}
    // For tests and the rare caller that must know the task has ended.
    void wait() const { m_done.wait(); }

  private:
    std::shared_future<void> m_done;
};

// A fixed pool of worker threads shared by every task of the program. A broken invariant inside
// a task ends that task only; its report names the worker thread.
class task_runtime {
  public:
    explicit task_runtime(unsigned worker_count = 0);
    ~task_runtime();
    task_runtime(task_runtime const&) = delete;
    task_runtime& operator=(task_runtime const&) = delete;

    task_handle spawn_detached(std::function<void()> task);

  private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wakeup;
    std::deque<std::function<void()>> m_queue;
    std::vector<std::thread> m_workers;
    bool m_stopping = false;
};

} // namespace shell
