#include "platform/dispatch/queue.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace inkvane::dispatch {

namespace {

// The global pool: a few detached workers sharing one FIFO. Never destroyed, so work posted during exit is safe.
struct Pool {
    static constexpr int kWorkers = 4;
    std::mutex mutex;
    std::condition_variable available;
    std::deque<Task> tasks;

    Pool()
    {
        for (int i = 0; i < kWorkers; ++i)
            std::thread([this] { serve(); }).detach();
    }

    void serve()
    {
        for (;;) {
            Task task;
            {
                std::unique_lock lock(mutex);
                available.wait(lock, [this] { return !tasks.empty(); });
                task = std::move(tasks.front());
                tasks.pop_front();
            }
            runReporting(task, "a global queue");
        }
    }
};

Pool& pool()
{
    static Pool& instance = *new Pool;
    return instance;
}

} // namespace

void globalAsync(QualityOfService, Task task)
{
    Pool& p = pool();
    {
        std::lock_guard lock(p.mutex);
        p.tasks.push_back(std::move(task));
    }
    p.available.notify_one();
}

struct SerialQueue::State {
    std::string label;
    std::mutex mutex;
    std::condition_variable available;
    std::deque<Task> tasks;
    bool stopping = false;
    std::thread worker;
};

SerialQueue::SerialQueue(std::string label)
    : m_state(std::make_shared<State>())
{
    m_state->label = std::move(label);
    m_state->worker = std::thread([s = m_state] {
        for (;;) {
            Task task;
            {
                std::unique_lock lock(s->mutex);
                s->available.wait(lock, [s] { return s->stopping || !s->tasks.empty(); });
                if (s->tasks.empty())
                    return;
                task = std::move(s->tasks.front());
                s->tasks.pop_front();
            }
            runReporting(task, s->label.c_str());
        }
    });
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->available.notify_one();
    if (m_state->worker.get_id() == std::this_thread::get_id())
        m_state->worker.detach();
    else
        m_state->worker.join();
}

void SerialQueue::async(Task task)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->tasks.push_back(std::move(task));
    }
    m_state->available.notify_one();
}

std::string const& SerialQueue::label() const { return m_state->label; }

} // namespace inkvane::dispatch
