#pragma once

#include <cstdint>
#include <optional>

// How an overlay window learns where it is: its Casement window number by its view, and its frame and desktop corner.
// Each step logs what it found with the overlay windows' tag.
namespace inkvane {

class WindowV2State;

namespace drawing_window {

// The sequential window number whose view is `viewId`: the first ten numbers are asked in turn, then the higher
// numbers Casement tracks. None when no window shows the view.
std::optional<std::int64_t> findWindowNumberByFlutterViewId(std::int64_t viewId);

// Logs the window's frame as Casement reports it, or the error of the query.
void logFrame(std::int64_t windowNumber);

// Records the window's top-left corner on the desktop in the shared state; a window without a frame keeps the
// position it had.
void updateWindowPosition(WindowV2State& state, std::int64_t windowNumber);

} // namespace drawing_window
} // namespace inkvane
