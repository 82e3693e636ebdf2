#include "platform/system/exit_tasks.hpp"

#include <mutex>
#include <utility>
#include <vector>

namespace inkvane::system {

namespace {

struct ExitTasks {
    std::mutex mutex;
    std::vector<std::function<void()>> tasks;
};

// Never destroyed: the process ends by _exit, from any thread.
ExitTasks& exitTasks()
{
    static ExitTasks& instance = *new ExitTasks;
    return instance;
}

} // namespace

void addExitTask(std::function<void()> task)
{
    auto& e = exitTasks();
    std::lock_guard lock(e.mutex);
    e.tasks.push_back(std::move(task));
}

void runExitTasks()
{
    std::vector<std::function<void()>> tasks;
    {
        auto& e = exitTasks();
        std::lock_guard lock(e.mutex);
        tasks = std::exchange(e.tasks, {});
    }
    for (auto const& task : tasks) {
        try {
            task();
        } catch (...) {
        }
    }
}

} // namespace inkvane::system
