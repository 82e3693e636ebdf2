#include "platform/dispatch/semaphore.hpp"

#include "platform/dispatch/queue.hpp"

namespace inkvane::dispatch {

Semaphore::Semaphore(std::int64_t initial)
    : m_count(initial)
{
}

// Notifies under the lock: a waiter that returns may destroy the semaphore at once, so nothing may touch it after
// the unlock.
void Semaphore::signal()
{
    std::lock_guard lock(m_mutex);
    ++m_count;
    m_changed.notify_one();
}

bool Semaphore::tryTake()
{
    std::lock_guard lock(m_mutex);
    if (m_count <= 0)
        return false;
    --m_count;
    return true;
}

bool Semaphore::wait(Duration timeout)
{
    if (tryTake())
        return true;
    BlockingScope blocking;
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, timeout, [this] { return m_count > 0; }))
        return false;
    --m_count;
    return true;
}

void Semaphore::wait()
{
    if (tryTake())
        return;
    BlockingScope blocking;
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_count > 0; });
    --m_count;
}

} // namespace inkvane::dispatch
