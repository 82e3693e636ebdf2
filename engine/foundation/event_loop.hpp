#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string_view>

// The UI event loop: the platform's main run loop seen from the engine. Tasks posted from any thread run on the main
// thread in posting order; after each task (and each timer) the microtasks it scheduled run, before the loop turns
// to anything else. An exception that escapes a task, timer or microtask is reported on standard error and the loop
// goes on.
namespace inkvane {

using Task = std::function<void()>;

// Queues task to run in a later turn of the UI loop. Any thread; never blocks.
void postTask(Task task);

// Queues task to run once the current task or timer has finished, before any further task or timer. UI loop only.
void scheduleMicrotask(Task task);

// Runs the UI loop until predicate holds (checked after every turn) or timeout passes; returns whether it held.
// UI loop only; may nest (tests pump the loop this way).
bool pumpUntil(std::function<bool()> const& predicate, std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Writes "<context>: <error text>" and a stack trace line to standard error. Used wherever an error is caught so that
// the program goes on.
void reportError(std::string_view context, std::exception_ptr error);

// The current thread's call stack as one line of frames (the closest stand-in for an error's stack trace).
std::string currentStackTrace();

// A one-shot timer on the UI loop. Dropping the handle does not cancel it.
class Timer {
public:
    // Runs callback on the UI loop once delay has passed. UI loop only.
    static std::shared_ptr<Timer> run(std::chrono::milliseconds delay, Task callback);

    // The callback will not run. No effect once it has run.
    void cancel();
    bool isActive() const;

private:
    Timer() = default;
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace inkvane
