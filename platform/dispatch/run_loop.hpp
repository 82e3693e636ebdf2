#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

// The main run loop and the main queue. One loop per process runs on the main thread (the process's initial thread):
// it polls the X connection and an eventfd for posted tasks, and runs timers from a heap on CLOCK_MONOTONIC.
// Posting is thread-safe and never blocks; tasks run in FIFO order, also while a nested loop (a modal run or a test
// pump) is running. An exception thrown by a task is reported on standard error and the loop goes on.
namespace inkvane::dispatch {

using Task = std::function<void()>;
using Duration = std::chrono::nanoseconds;

// True on the process's initial thread, which is the main thread of every program and test.
bool isMainThread();

// Queues task on the main queue; it runs on the main thread after the work under way there.
void mainAsync(Task task);

// Runs task on the main thread and returns once it has run: at once on the main thread, else queued on the main queue
// while the caller waits. The caller must hold nothing the main thread may be waiting for.
void mainSync(Task const& task);

// Queues task on the main queue to run once delay has passed. Equal deadlines run in posting order.
void mainAfter(Duration delay, Task task);

// Runs tasks, timers and poll sources until predicate holds (checked after each turn) or timeout passes.
// Returns whether the predicate held. Main thread only; may nest.
bool runUntil(std::function<bool()> const& predicate, Duration timeout);

// Runs one turn of the loop: waits at most timeout for work, then runs what is due. Main thread only.
void runOnce(Duration timeout);

// Runs the loop until quit() is called. Main thread only.
void run();
void quit();

// A poll source: a file descriptor watched for input. drain() is called on every turn before the loop waits and
// again after the descriptor became readable, so a source that buffers input internally (XCB) never stalls.
// flush() is called before the loop waits; a source with no descriptor (fd -1) has only that, for output that a turn
// gathers and writes once. Thread-safe; returns an id for removePollSource.
struct PollSource {
    int fd = -1;
    std::function<void()> drain;
    std::function<void()> flush;
};
std::uint64_t addPollSource(PollSource source);
void removePollSource(std::uint64_t id);

// Wakes the main loop from any thread.
void wakeMain();

// Runs task, reporting an exception it throws on standard error with what was running; the caller goes on.
void runReporting(Task const& task, char const* what);

} // namespace inkvane::dispatch
