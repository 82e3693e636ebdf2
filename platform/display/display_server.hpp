#pragma once

#include "platform/display/pixel_rect.hpp"

#include <optional>
#include <string>
#include <vector>

namespace inkvane::display {

// One display as the display server reports it, in root pixels.
struct MonitorInfo {
    std::string name;
    PixelRect rect;
    bool primary = false;
    bool operator==(MonitorInfo const&) const = default;
};

// What the display server says about its displays, in root pixels: where the window model's screens come from when
// the process has a display (with none, the model keeps its own list). Thread-safe.
class DisplayServer {
public:
    // The X server's readings when the process has a display, else null. Answered by the platform's backend
    // composition (platform/backend/), the one place that picks the X server or headless.
    static DisplayServer* current();

    virtual ~DisplayServer() = default;
    // The monitors now, the primary one first.
    virtual std::vector<MonitorInfo> monitors() = 0;
    // Pixels per point.
    virtual double scale() = 0;
    // The desktop's work area, when a window manager publishes one.
    virtual std::optional<PixelRect> workArea() = 0;
    // The monitors, the first one and the scale as the events read so far left them: for input handling.
    virtual std::vector<MonitorInfo> cachedMonitors() = 0;
    virtual std::optional<PixelRect> cachedFirstMonitor() = 0;
    virtual double cachedScale() = 0;
};

} // namespace inkvane::display
