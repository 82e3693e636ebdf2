#pragma once

#include "platform/appkit/window.hpp"
#include "platform/dispatch/run_loop.hpp"

#include <cstdint>
#include <memory>

// The registry of sequential window numbers and what every export shares: window lookup, the engine-window test
// and posting a change to the main queue.
namespace casement {

using inkvane::appkit::Window;
using WindowPointer = std::shared_ptr<Window>;

// The window's sequential number, given out now if it has none; -1 for a window a panel replaced.
std::int64_t getOrCreateSequentialNumber(Window const& window);
// The sequential number if the window has one; nullopt otherwise. Numbers nothing.
std::optional<std::int64_t> existingSequentialNumber(std::int64_t nativeNumber);
// The window with sequential number n that is still in the application's window list.
WindowPointer findWindow(std::int64_t sequentialNumber);
WindowPointer findWindowByNativeNumber(std::int64_t nativeNumber);
bool isEngineWindow(Window const& window);
bool isEngineControllerClass(std::string const& className);

// Points sequential number n at a panel that took the place of the window with oldNative, which is never numbered
// again. The number maps change under one lock, then the replaced set under the other, never both at once.
void replaceWindowNumber(std::int64_t n, std::int64_t oldNative, std::int64_t panelNative);

// The whole collection behaviour of an always-on-top window that may share a space with full-screen ones:
// full-screen auxiliary, stationary, can join all spaces (and all applications from OS version 13 on).
std::uint64_t fullScreenAuxiliaryBehavior();

// Looks the window up on the calling thread and queues change(window) on the main queue: 0, or -1 and nothing
// queued when the number names no window. The change keeps the window alive until it has run.
template <typename Change> std::int32_t postChange(std::int64_t windowNumber, Change&& change)
{
    WindowPointer window = findWindow(windowNumber);
    if (!window)
        return -1;
    inkvane::dispatch::mainAsync([window, change = std::forward<Change>(change)] { change(*window); });
    return 0;
}

// Hides the close, miniaturize and zoom buttons that the window has.
void hideWindowButtons(Window& window);

} // namespace casement
