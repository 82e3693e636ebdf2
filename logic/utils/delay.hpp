#pragma once

#include "engine/foundation/event_loop.hpp"
#include "engine/foundation/future.hpp"

#include <chrono>

namespace inkvane {

// A future completed on the UI loop once the delay has passed.
inline Future<void> delayed(std::chrono::milliseconds delay)
{
    Completer<void> completer;
    Timer::run(delay, [completer]() mutable { completer.complete(); });
    return completer.future();
}

} // namespace inkvane
