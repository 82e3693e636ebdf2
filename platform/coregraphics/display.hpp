#pragma once

#include "platform/appkit/geometry.hpp"
#include "platform/display/pixel_rect.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

// The display list of the window server: ids, bounds in top-left points, pixel sizes, the main display, and callbacks
// on reconfiguration. Every display of the X server (or of the headless list) is online; a display that shows the
// same pixels as an earlier one mirrors it and is not active. Thread-safe.
namespace inkvane::coregraphics {

using DirectDisplayId = std::uint32_t;
using Error = std::int32_t;

inline constexpr Error kErrorSuccess = 0;
inline constexpr Error kErrorFailure = 1000;
inline constexpr Error kErrorIllegalArgument = 1001;

// Flags of a reconfiguration report. A change is reported first with the begin flag for each display concerned,
// then once per display with what happened to it.
inline constexpr std::uint32_t kBeginConfigurationFlag = 1 << 0;
inline constexpr std::uint32_t kMovedFlag = 1 << 1;
inline constexpr std::uint32_t kSetMainFlag = 1 << 2;
inline constexpr std::uint32_t kSetModeFlag = 1 << 3;
inline constexpr std::uint32_t kAddFlag = 1 << 4;
inline constexpr std::uint32_t kRemoveFlag = 1 << 5;
inline constexpr std::uint32_t kEnabledFlag = 1 << 8;
inline constexpr std::uint32_t kDisabledFlag = 1 << 9;
inline constexpr std::uint32_t kDesktopShapeChangedFlag = 1 << 12;

struct DisplayRecord {
    DirectDisplayId id = 0; // stable for the life of the process; never 0
    appkit::Rect bounds; // top-left points
    PixelRect pixels; // root pixels
    bool main = false;
    bool active = true;
    bool operator==(DisplayRecord const&) const = default;
};

// One reading of the display list, so that a caller asking several questions gets answers that agree.
class DisplayConfiguration {
public:
    static DisplayConfiguration current();
    explicit DisplayConfiguration(std::vector<DisplayRecord> displays);

    // Fills displays with up to maxDisplays ids in list order (main display first) and writes how many to count.
    Error onlineDisplayList(std::uint32_t maxDisplays, DirectDisplayId* displays, std::uint32_t* count) const;
    Error activeDisplayList(std::uint32_t maxDisplays, DirectDisplayId* displays, std::uint32_t* count) const;
    DirectDisplayId mainDisplay() const; // 0 when there is no display
    // A zero rectangle (or 0) for an unknown id.
    appkit::Rect bounds(DirectDisplayId display) const;
    bool isMain(DirectDisplayId display) const;
    std::size_t pixelsWide(DirectDisplayId display) const;
    std::size_t pixelsHigh(DirectDisplayId display) const;

    std::vector<DisplayRecord> const& displays() const { return m_displays; }
    bool operator==(DisplayConfiguration const&) const = default;

private:
    DisplayRecord const* find(DirectDisplayId display) const;
    std::vector<DisplayRecord> m_displays;
};

// The main display now; 0 when there is none.
DirectDisplayId mainDisplayId();
// The bounds of display now, in top-left points; a zero rectangle for an unknown id.
appkit::Rect displayBounds(DirectDisplayId display);

using DisplayReconfigurationCallback = void (*)(DirectDisplayId display, std::uint32_t flags, void* userInfo);

// Calls callback (on a watcher thread) for each display concerned by a change of the configuration, until removed.
// A pair registered twice is called once. kErrorIllegalArgument for a null callback.
Error displayRegisterReconfigurationCallback(DisplayReconfigurationCallback callback, void* userInfo);
Error displayRemoveReconfigurationCallback(DisplayReconfigurationCallback callback, void* userInfo);

// The reports one change from before to after makes: (display, flags) pairs in delivery order; empty when nothing
// changed.
struct ReconfigurationReport {
    DirectDisplayId display = 0;
    std::uint32_t flags = 0;
    bool operator==(ReconfigurationReport const&) const = default;
};
std::vector<ReconfigurationReport> reconfigurationReports(
    DisplayConfiguration const& before, DisplayConfiguration const& after);

} // namespace inkvane::coregraphics
