#pragma once

#include "packages/glimpser/lib/capture_records.hpp"

#include "engine/foundation/future.hpp"

#include "packages/glimpser/linux/include/glimpser.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace inkvane {

class Image;

// Where the UI side looks for Glimpser, in order.
inline constexpr std::array<std::string_view, 6> kGlimpserLibraryPaths {
    "@executable_path/../Frameworks/Glimpser.framework/Versions/Current/Glimpser",
    "@executable_path/../Frameworks/Glimpser.framework/Glimpser",
    "@executable_path/../Frameworks/libGlimpser.so",
    "libGlimpser.so",
    "packages/glimpser/linux/lib/libGlimpser.so",
    "../packages/glimpser/linux/lib/libGlimpser.so",
};

// Where the background capture worker looks for Glimpser, in order, on every run.
inline constexpr std::array<std::string_view, 4> kGlimpserWorkerLibraryPaths {
    "libGlimpser.so",
    "packages/glimpser/linux/lib/libGlimpser.so",
    "../packages/glimpser/linux/lib/libGlimpser.so",
    "@executable_path/../Frameworks/libGlimpser.so",
};

// The UI side's bindings, shared by the whole process; the first use of any of them loads the library (and throws
// UnsupportedError when it cannot be found).
std::int32_t captureInit();
CaptureFrame* captureWindowNative(std::int64_t windowId);
WindowList* captureEnumWindows();
char* captureGetError();
void captureDispose();

// Copies a frame out of Glimpser's memory. Throws ArgumentError when its sizes do not describe a frame (a width or
// height below 1, fewer than 4 bytes a pixel per row, or a size past what memory can hold).
CaptureResult copyCaptureFrame(CaptureFrame const& frame);

// The application's access to the capture library: window lists and window captures on the UI loop, and the
// desktop captured in a background worker. Glimpser's state is process-wide and shared by every facade and the
// worker, and the worker disposes of it after each capture; so each operation uses a new facade. Errors are
// CaptureException unless the library itself cannot be loaded or lacks an export.
class Glimpser {
public:
    Glimpser() = default;

    // Initialises the library. Throws CaptureException with Glimpser's status as its code.
    void init();
    // Releases the library's buffers and state; nothing happens when this facade is not initialised.
    void dispose();

    // The visible windows, front to back. Titles and owner names are read a byte a character.
    std::vector<WindowInfoData> enumWindows();
    CaptureResult captureWindow(std::int64_t windowId);
    std::shared_ptr<Image> captureWindowAsImage(std::int64_t windowId);
    // Which part of the desktop a capture takes.
    enum class DesktopArea {
        // The main display, with nothing left out (Glimpser's empty exclusion list).
        mainDisplay,
        // Every display, composited at their places from the top-left of the left- and topmost one, with nothing
        // left out (an exclusion list that names no window).
        allDisplays,
    };

    // The desktop as Glimpser captures it, without the cursor, taken on a worker thread so that the UI loop keeps
    // running. Needs no init(); a load or lookup error of the worker arrives unchanged.
    Future<CaptureResult> captureAsync(DesktopArea area = DesktopArea::mainDisplay);

private:
    bool m_initialized = false;
};

} // namespace inkvane
