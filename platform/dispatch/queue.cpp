#include "platform/dispatch/queue.hpp"

#include "platform/dispatch/run_loop.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace inkvane::dispatch {

namespace {

// The global pool. Workers start on demand, up to kRunning that run tasks at once; a worker waiting in a
// BlockingScope makes room for another, as the tasks it waits for may still be queued. Never destroyed, so work
// posted during exit is safe.
struct Pool {
    static constexpr int kRunning = 4;
    // A bound on threads for tasks that all wait on each other forever.
    static constexpr int kMaxWorkers = 256;
    std::mutex mutex;
    std::condition_variable available;
    std::deque<Task> tasks;
    int workers = 0;
    int idle = 0;
    int blocked = 0;

    int running() const { return workers - idle - blocked; }

    // Under the lock: a new worker when queued tasks find none free and too few are running.
    void growIfStarved()
    {
        if (tasks.empty() || idle > 0 || running() >= kRunning || workers >= kMaxWorkers)
            return;
        try {
            std::thread([this] { serve(); }).detach();
            ++workers;
        } catch (std::system_error const&) {
            // Out of threads: the queued tasks wait for the workers there are.
        }
    }

    void serve()
    {
        t_onPool = true;
        std::unique_lock lock(mutex);
        for (;;) {
            ++idle;
            available.wait(lock, [this] { return !tasks.empty(); });
            --idle;
            Task task = std::move(tasks.front());
            tasks.pop_front();
            lock.unlock();
            runReporting(task, "a global queue");
            task = nullptr;
            wakeMainIfSharedInputRead();
            lock.lock();
            // Workers started while others waited go once those run again.
            if (running() > kRunning) {
                --workers;
                return;
            }
        }
    }

    static thread_local bool t_onPool;
};

thread_local bool Pool::t_onPool = false;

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
        p.growIfStarved();
    }
    p.available.notify_one();
}

BlockingScope::BlockingScope()
    : m_onPool(Pool::t_onPool)
{
    if (!m_onPool)
        return;
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    ++p.blocked;
    p.growIfStarved();
}

BlockingScope::~BlockingScope()
{
    if (!m_onPool)
        return;
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    --p.blocked;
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
            task = nullptr;
            wakeMainIfSharedInputRead();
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
