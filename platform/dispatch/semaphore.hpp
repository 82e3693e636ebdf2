#pragma once

#include "platform/dispatch/run_loop.hpp"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace inkvane::dispatch {

// A counting semaphore whose wait can time out. Any thread may signal or wait, the main thread included (a wait
// there blocks the loop, as the callers that use it intend). A wait on a worker of the global pool lets the pool
// start another worker.
class Semaphore {
public:
    explicit Semaphore(std::int64_t initial = 0);

    void signal();
    // Takes one count; false when timeout passed first.
    bool wait(Duration timeout);
    void wait();

private:
    bool tryTake();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::int64_t m_count;
};

} // namespace inkvane::dispatch
