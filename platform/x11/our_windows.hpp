#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include <xcb/xcb.h>

namespace inkvane::appkit {
class Window;
}

// The program's own X windows, by id: what the event handling needs of each, from any thread.
namespace inkvane::x11 {

// What the event handler needs of one of our windows, keyed by X window id.
struct OurWindow {
    std::weak_ptr<appkit::Window> owner;
    int pixelHeight = 1;
};

struct OurWindows {
    std::mutex mutex;
    std::map<xcb_window_t, OurWindow> entries;
};

OurWindows& ourWindows();
bool isOurs(xcb_window_t window);
std::optional<OurWindow> entryFor(xcb_window_t window);
void setPixelHeight(xcb_window_t window, int height);

} // namespace inkvane::x11
