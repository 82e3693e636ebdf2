#pragma once

#include "glimpser.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// The library's one process-wide state. Every export holds the lock for its whole run, so calls from several threads
// (or several loads of the library) take turns, and work that outlives a call never touches this state.
namespace inkvane::glimpser {

// A running recording: its stream and the handler writing the file.
struct Recording;

struct State {
    std::mutex mutex;
    bool initialised = false;
    std::string error;
    CaptureFrame frame {};
    // What holds the frame's pixels until the frame is released.
    std::shared_ptr<void const> frameMemory;
    WindowList list {};
    WindowInfo window {};
    // Set while a recording runs; disposal leaves it alone.
    std::shared_ptr<Recording> recording;

    void fail(std::string text) { error = std::move(text); }
    // Lets go of the frame's pixels and empties the frame record.
    void releaseFrame();
    // Makes the frame record name pixels that memory holds.
    CaptureFrame* setFrame(CaptureFrame record, std::shared_ptr<void const> memory);
    void releaseList();
    // Fails with "Not initialized" unless initialised.
    bool requireInitialised();
};

State& state();

// Window numbers are unsigned 32-bit; anything else names no window.
std::optional<std::uint32_t> windowNumber(std::int64_t id);

// Runs an export body, turning an escaping exception (allocation failure) into the export's failure value.
template <typename Result, typename Body> Result guarded(Result failure, Body&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

// Runs an export that needs initialisation: under the lock, failing with "Not initialized" before capture_init.
template <typename Result, typename Body> Result initialisedCall(Result failure, Body&& body) noexcept
{
    return guarded(failure, [&]() -> Result {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        if (!s.requireInitialised())
            return failure;
        return body(s);
    });
}

} // namespace inkvane::glimpser
