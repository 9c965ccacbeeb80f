#include <shell/task_runtime.hpp>

#include <shell/fatal.hpp>
#include <shell/process.hpp>

#include <algorithm>
#include <system_error>

namespace shell {

namespace {

// The runtime this thread works for; none once a task's captures have taken it with them.
thread_local task_runtime const* runtime_of_this_worker = nullptr;

} // namespace

task_runtime::task_runtime(unsigned resident_workers) {
    if (resident_workers == 0)
        resident_workers = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
    std::unique_lock lock(m_mutex);
    try {
        for (unsigned index = 0; index < resident_workers; ++index)
            start_worker(true);
    } catch (...) {
        // The workers already started refer to this object: they end before it goes.
        m_stopping = true;
        m_wakeup.notify_all();
        m_worker_ended.wait(lock, [this] { return m_workers == 0; });
        throw;
    }
}

task_runtime::~task_runtime() {
    std::unique_lock lock(m_mutex);
    m_stopping = true;
    m_wakeup.notify_all();
    if (runtime_of_this_worker == this) {
        // The last owner went with a task's captures, on one of these workers, which cannot wait
        // for its own end. It runs what is still queued, as it would have, and counts itself
        // out; its loop then leaves without touching this object again.
        (void)run_queued(lock);
        runtime_of_this_worker = nullptr;
        --m_workers;
    }
    m_worker_ended.wait(lock, [this] { return m_workers == 0; });
}

task_handle task_runtime::spawn_detached(std::function<void()> task) {
    auto done = std::make_shared<std::promise<void>>();
    task_handle handle(done->get_future().share());
    {
        std::lock_guard lock(m_mutex);
        m_queue.emplace_back([task = std::move(task), done] {
            try {
                task();
            } catch (invariant_failure const&) {
                // Already reported where it was met; only this task ends.
            } catch (std::exception const& failure) {
                (void)print_error_line(
                    format_failure_report(failure.what(), std::source_location::current()));
            }
            done->set_value();
        });
        // Every queued task has an idle worker waiting for it, or gets one of its own.
        if (m_queue.size() > m_idle) {
            try {
                start_worker(false);
            } catch (std::system_error const&) {
                // No thread to be had now: the task runs on the first worker that is free.
            }
        }
        // Under the lock: once it is released, the task may end and its owner destroy this.
        m_wakeup.notify_one();
    }
    return handle;
}

unsigned task_runtime::worker_count() {
    std::lock_guard lock(m_mutex);
    return m_workers;
}

void task_runtime::start_worker(bool resident) {
    // Detached: the count, not a join, tells the destructor that every worker has ended.
    std::thread([this, resident] { work(resident); }).detach();
    ++m_workers;
}

void task_runtime::work(bool resident) {
    set_current_thread_name("task-worker");
    runtime_of_this_worker = this;
    std::unique_lock lock(m_mutex);
    while (run_queued(lock)) {
        if (!resident || m_stopping) {
            --m_workers;
            m_worker_ended.notify_all();
            return;
        }
        ++m_idle;
        m_wakeup.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        --m_idle;
    }
}

bool task_runtime::run_queued(std::unique_lock<std::mutex>& lock) {
    while (!m_queue.empty()) {
        auto next = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        next();
        // The task's captures go here, and the runtime's last owner may go with them.
        next = nullptr;
        if (!runtime_of_this_worker)
            return false;
        lock.lock();
    }
    return true;
}

} // namespace shell
