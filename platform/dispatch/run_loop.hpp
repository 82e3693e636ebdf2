#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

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
// while the caller waits. A loop that does not run is never waited for: when the main thread is not running its loop
// (a host that runs none, or one whose loop has ended), or leaves it before the task's turn, the task does not run and
// the result is false. The caller must hold nothing the main thread may be waiting for.
bool mainSync(Task const& task);

// Queues task on the main queue to run once delay has passed. Equal deadlines run in posting order. Once *withdrawn
// holds (set it on the main thread), the task does not run and the loop no longer wakes for it.
void mainAfter(Duration delay, Task task, std::shared_ptr<std::atomic<bool> const> withdrawn = {});

// Runs tasks, timers and poll sources until predicate holds (checked after each turn) or timeout passes.
// Returns whether the predicate held. Main thread only; may nest.
bool runUntil(std::function<bool()> const& predicate, Duration timeout);

// runUntil as tests wait, instead of sleeping, for what the loop must bring about; 5 s unless given, a bound for a
// failure only. The engine's pumpUntil also runs the microtasks due first.
inline bool pumpUntil(std::function<bool()> const& predicate, Duration timeout = std::chrono::seconds(5))
{
    return runUntil(predicate, timeout);
}

// Runs one turn of the loop: waits at most timeout for work, then runs what is due. Main thread only.
void runOnce(Duration timeout);

// Runs the loop until quit() is called. Main thread only.
void run();
void quit();

// A poll source: a file descriptor watched for input, whose owner may keep input it read in a buffer of its own (XCB
// does: a reply waited for brings in the events that came before it). read() is called when the descriptor became
// readable; it reads once and handles what it got and what was buffered. drain() handles only what is buffered,
// without a system call; it is called on every turn before the loop waits (and again after flush(), which may read
// while it writes) and returns whether it handled anything, so that nothing buffered waits while the loop sleeps on
// the descriptor. flush() is called before the loop waits; a source with no descriptor (fd -1) has only that, for
// output that a turn gathers and writes once. wakeBy() is asked before the loop waits: the latest time it may sleep
// to, when the source has work due then (its drain() or flush() does it in that turn) and none before. A source whose
// work falls due at a time of its own needs no timer for it: one set and withdrawn at every pen move costs more than
// the work. Thread-safe; returns an id for removePollSource.
struct PollSource {
    using TimePoint = std::chrono::steady_clock::time_point;
    // Every part is optional; the {} initialisers let a call site name only those it has ({.fd = f, .read = r}).
    int fd = -1;
    std::function<void()> read {};
    std::function<bool()> drain {};
    std::function<void()> flush {};
    std::function<std::optional<TimePoint>()> wakeBy {};
    // Asked before the loop waits: a time until which the descriptors need not be watched, because input read
    // before then would change nothing shown before then (a frame that draws it comes no sooner). The loop then
    // sleeps without them and reads them once that time has come, before the turn that follows runs the sources'
    // drain(): input that came while they were not watched is handled before the work that was waiting for it.
    std::function<std::optional<TimePoint>()> holdInputUntil {};
};
std::uint64_t addPollSource(PollSource source);
void removePollSource(std::uint64_t id);

// Wakes the main loop from any thread.
void wakeMain();

// A thread other than the main one that reads a poll source's descriptor (a worker waiting for an X reply reads the
// events that came before it into XCB's buffer) calls noteSharedInputRead(); the main loop is woken once the thread's
// task ends (or at wakeMainIfSharedInputRead(), for a thread that runs no queue), so that it handles what the read
// buffered instead of sleeping on a descriptor that no longer shows it. Free on the main thread.
void noteSharedInputRead();
void wakeMainIfSharedInputRead();

// Runs task, reporting an exception it throws on standard error with what was running; the caller goes on.
void runReporting(Task const& task, char const* what);

} // namespace inkvane::dispatch
