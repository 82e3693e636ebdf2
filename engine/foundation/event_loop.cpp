#include "engine/foundation/event_loop.hpp"

#include "engine/foundation/errors.hpp"

#include "platform/dispatch/run_loop.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <execinfo.h>
#include <string>
#include <string_view>

namespace inkvane {

namespace {

// Main thread only, so no lock.
std::deque<Task>& microtasks()
{
    static std::deque<Task>& queue = *new std::deque<Task>;
    return queue;
}

bool g_draining = false;

void runGuarded(Task const& task)
{
    try {
        task();
    } catch (...) {
        reportError("Unhandled exception", std::current_exception());
    }
}

void drainMicrotasks()
{
    if (g_draining)
        return;
    g_draining = true;
    auto& queue = microtasks();
    while (!queue.empty()) {
        Task next = std::move(queue.front());
        queue.pop_front();
        runGuarded(next);
    }
    g_draining = false;
}

// Every task and timer of the UI loop runs through here, so its microtasks follow it at once.
Task turn(Task task)
{
    return [task = std::move(task)] {
        runGuarded(task);
        drainMicrotasks();
    };
}

} // namespace

void postTask(Task task) { dispatch::mainAsync(turn(std::move(task))); }

void scheduleMicrotask(Task task)
{
    auto& queue = microtasks();
    bool const wasEmpty = queue.empty();
    queue.push_back(std::move(task));
    // Scheduled from outside a turn of ours (a platform callback, a test body): make sure a drain follows.
    if (wasEmpty && !g_draining)
        dispatch::mainAsync(drainMicrotasks);
}

bool pumpUntil(std::function<bool()> const& predicate, std::chrono::milliseconds timeout)
{
    drainMicrotasks();
    return dispatch::pumpUntil(predicate, timeout);
}

void reportError(std::string_view context, std::exception_ptr error)
{
    std::string const text = std::string(context) + ": " + errorText(error) + "\n" + currentStackTrace() + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

std::string currentStackTrace()
{
    void* frames[32];
    int const count = backtrace(frames, 32);
    std::unique_ptr<char*, decltype(&std::free)> names(backtrace_symbols(frames, count), &std::free);
    std::string line;
    // Frame 0 is this function.
    for (int i = 1; i < count; ++i) {
        if (i > 1)
            line += " <- ";
        std::string_view frame = names ? names.get()[i] : "?";
        // "/path/to/libengine.so(symbol+0x2a) [0x7f...]": the file name and symbol are enough to read it.
        if (auto slash = frame.rfind('/', frame.find('(')); slash != std::string_view::npos)
            frame.remove_prefix(slash + 1);
        if (auto address = frame.find(" ["); address != std::string_view::npos)
            frame = frame.substr(0, address);
        line.append("#").append(std::to_string(i - 1)).append(" ").append(frame);
    }
    return line;
}

// Set once the timer ran or was cancelled; a cancelled timer no longer wakes the loop.
struct Timer::State {
    std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
};

std::shared_ptr<Timer> Timer::run(std::chrono::milliseconds delay, Task callback)
{
    std::shared_ptr<Timer> timer(new Timer);
    timer->m_state = std::make_shared<State>();
    dispatch::mainAfter(delay, turn([done = timer->m_state->done, callback = std::move(callback)] {
        if (done->exchange(true))
            return;
        callback();
    }),
        timer->m_state->done);
    return timer;
}

void Timer::cancel() { *m_state->done = true; }

bool Timer::isActive() const { return !*m_state->done; }

} // namespace inkvane
