#pragma once

#include "platform/dispatch/run_loop.hpp"

#include <memory>
#include <string>

// Queues that run work off the main thread: the global concurrent queues (a small worker pool shared by every
// quality of service, which is only a label here) and serial queues (one worker thread each, FIFO).
namespace inkvane::dispatch {

enum class QualityOfService { background, utility, defaultClass, userInitiated, userInteractive };

// Runs task on a worker of the global pool. Thread-safe. Tasks may run concurrently with each other.
void globalAsync(QualityOfService qos, Task task);

// A FIFO queue served by one thread of its own. Destroying it runs what is queued, then joins the thread.
class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue();
    SerialQueue(SerialQueue const&) = delete;
    SerialQueue& operator=(SerialQueue const&) = delete;

    void async(Task task);
    std::string const& label() const;

private:
    struct State;
    std::shared_ptr<State> m_state; // shared with the worker, which may be the thread that destroys the queue
};

} // namespace inkvane::dispatch
