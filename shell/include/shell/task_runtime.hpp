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

// The worker threads shared by every task of the program. A task may wait as long as it likes
// (an update check has no time-out): a task that finds no idle worker gets a worker of its own,
// so one that waits never keeps another from starting. The resident workers stay; the others
// end once they find nothing to do. A broken invariant inside a task ends that task only; its
// report names the worker thread.
class task_runtime {
  public:
    // No resident workers asked for means clamp(hardware threads, 2, 8).
    explicit task_runtime(unsigned resident_workers = 0);
    // Lets the queued tasks run, then waits for every worker to end. A task's captures may hold
    // the last owner: the worker that releases them then runs this and does not wait for itself.
    ~task_runtime();
    task_runtime(task_runtime const&) = delete;
    task_runtime& operator=(task_runtime const&) = delete;

    // Never waits for a task or a worker, so the user-interface thread may call it.
    task_handle spawn_detached(std::function<void()> task);

    // The workers alive now, resident or not.
    [[nodiscard]] unsigned worker_count();

  private:
    void start_worker(bool resident);
    void work(bool resident);
    // Runs the queued tasks with the lock released while each runs, until the queue is empty;
    // false, with the lock released, when a task took the runtime with it.
    bool run_queued(std::unique_lock<std::mutex>& lock);

    std::mutex m_mutex;
    std::condition_variable m_wakeup;
    std::condition_variable m_worker_ended;
    std::deque<std::function<void()>> m_queue;
    unsigned m_workers = 0;
    unsigned m_idle = 0;
    bool m_stopping = false;
};

} // namespace shell
