#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/dispatch/queue.hpp"

namespace inkvane::glimpser {

// Carries the result of a worker task to the export that started it, which waits a limited time. Once the export has
// given up, a result delivered later goes to the task's clean-up instead, so that nothing the task made (a running
// recording, a half-written file) outlives the caller's "failed". Shared by both sides through shared_ptr.
template <typename Result> class TaskHandoff {
public:
    using CleanUp = std::function<void(Result)>;

    explicit TaskHandoff(CleanUp cleanUp)
        : m_cleanUp(std::move(cleanUp))
    {
    }

    // Task side. Runs the clean-up on the calling thread when the export no longer waits.
    void deliver(Result result)
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_abandoned) {
                m_result = std::move(result);
                m_delivered.notify_all();
                return;
            }
        }
        if (m_cleanUp)
            m_cleanUp(std::move(result));
    }

    // Export side: the result, or nothing when timeout passed first (the task's result then goes to the clean-up).
    template <typename Rep, typename Period> std::optional<Result> await(std::chrono::duration<Rep, Period> timeout)
    {
        dispatch::BlockingScope blocking;
        std::unique_lock lock(m_mutex);
        if (!m_delivered.wait_for(lock, timeout, [this] { return m_result.has_value(); })) {
            m_abandoned = true;
            return std::nullopt;
        }
        return std::move(m_result);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_delivered;
    std::optional<Result> m_result;
    bool m_abandoned = false;
    CleanUp m_cleanUp;
};

} // namespace inkvane::glimpser
