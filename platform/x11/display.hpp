#pragma once

#include "platform/display/display_server.hpp"
#include "platform/display/pixel_rect.hpp"

#include <optional>
#include <string>
#include <vector>

// What the X server says about its displays, in root pixels, without X types, for the modules outside platform/x11/.
// Every query connects on first use (see session.hpp); with no display the queries return nothing.
namespace inkvane::x11 {

using display::MonitorInfo;

// The active RandR monitors, the primary one first, the others in server order. Without RandR monitors: the root
// window as one primary monitor. Empty when headless. Thread-safe; asks the server afresh at every call.
std::vector<MonitorInfo> queryMonitors();

// Pixels per point: the Xft.dpi resource / 96 when set and positive, else 1.0 (also when headless).
double queryScale();

// The same, as the events read so far left them: read once and kept until the server reports a change (see
// display_watch.hpp). For the handling of input events, which would otherwise ask the server at every event; what
// the events report comes in order with them. Thread-safe.
std::vector<MonitorInfo> cachedMonitors();
double cachedScale();
// The first of cachedMonitors() (the primary one), without a copy of the list: pointer events ask for it. None when
// headless.
std::optional<PixelRect> cachedFirstMonitor();
// Forgets those readings: for a change that the server did not report, found by reading afresh.
void forgetDisplayReadings();

// The monitor list asked for now and collected later, so that whoever asks need not wait (and wake) for the
// answer. One question at a time; thread-safe for one owner.
class MonitorsAsked {
public:
    MonitorsAsked() = default;
    ~MonitorsAsked();
    MonitorsAsked(MonitorsAsked const&) = delete;
    MonitorsAsked& operator=(MonitorsAsked const&) = delete;

    // Sends the question, unless one is out.
    void ask();
    // The answer to the question out, once it has come; none while it has not (or nothing was asked).
    std::optional<std::vector<MonitorInfo>> collect();

private:
    std::optional<unsigned> m_sequence;
};

// The desktop work area (_NET_WORKAREA of the current desktop) when a window manager publishes one.
std::optional<PixelRect> queryWorkArea();

// The queries above as the window model reads them (queryMonitors, queryScale, queryWorkArea, cachedFirstMonitor,
// cachedScale).
display::DisplayServer& displayServer();

} // namespace inkvane::x11
