#include <shell/task_runtime.hpp>

#include <shell/fatal.hpp>
#include <shell/process.hpp>

#include <algorithm>

namespace shell {

task_runtime::task_runtime(unsigned worker_count) {
    if (worker_count == 0)
        worker_count = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
    for (unsigned index = 0; index < worker_count; ++index)
        m_workers.emplace_back([this] { work(); });
}

task_runtime::~task_runtime() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wakeup.notify_all();
    for (auto& worker : m_workers)
        worker.join();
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
    }
    m_wakeup.notify_one();
    return handle;
}

void task_runtime::work() {
    set_current_thread_name("task-worker");
    while (true) {
        std::function<void()> next;
        {
            std::unique_lock lock(m_mutex);
            m_wakeup.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            next = std::move(m_queue.front());
            m_queue.pop_front();
        }
        next();
    }
}

} // namespace shell
