#pragma once

#include "platform/dispatch/run_loop.hpp"

#include <memory>
#include <string>

// Queues that run work off the main thread: the global concurrent queues (a worker pool shared by every quality of
// service, which is only a label here) and serial queues (one worker thread each, FIFO).
namespace inkvane::dispatch {

enum class QualityOfService { background, utility, defaultClass, userInitiated, userInteractive };

// Runs task on a worker of the global pool. Thread-safe. Tasks may run concurrently with each other. The pool keeps a
// few workers running tasks; a worker that waits inside a BlockingScope does not count, so tasks that wait for tasks
// queued after them still finish.
void globalAsync(QualityOfService qos, Task task);

// Marks the calling thread as waiting for other work while it lives. Every wait that may depend on another task
// (semaphores, waits for the main thread, for a worker task's result) sits in one. Cheap off the pool.
class BlockingScope {
public:
    BlockingScope();
    ~BlockingScope();
    BlockingScope(BlockingScope const&) = delete;
    BlockingScope& operator=(BlockingScope const&) = delete;

private:
    bool m_onPool;
};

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
