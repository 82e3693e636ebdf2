#pragma once

#include "platform/display/pixel_rect.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The X server's top-level windows as facts, without X types, for the window list and window images of
// platform/coregraphics/. Geometry is in root pixels.
namespace inkvane::x11 {

// The property in which our own windows publish their window level (INTEGER, 32 bits), so that the system's window
// list can report it as their layer.
inline constexpr char kWindowLevelProperty[] = "_INKVANE_WINDOW_LEVEL";

struct TopLevelWindow {
    // The client: the window holding WM_STATE inside a window manager's frame, else the top-level itself.
    std::uint32_t id = 0;
    // The child of the root that holds the client (the frame under a window manager).
    std::uint32_t frame = 0;
    // The frame's inside rectangle.
    PixelRect rect;
    bool viewable = false;
    bool overrideRedirect = false;
    bool desktop = false; // _NET_WM_WINDOW_TYPE_DESKTOP
    bool dock = false; // _NET_WM_WINDOW_TYPE_DOCK
    bool above = false; // _NET_WM_STATE_ABOVE
    std::optional<std::int32_t> publishedLevel;
    std::optional<std::string> title; // well-formed UTF-8 (ill-formed bytes replaced)
    std::optional<std::string> owner; // WM_CLASS class, else the command name of _NET_WM_PID
    std::optional<std::int32_t> pid;
    double opacity = 1.0; // _NET_WM_WINDOW_OPACITY
};

// Every top-level window of the root (InputOutput only), front to back; with viewableOnly, the mapped ones only.
// Nothing when there is no display.
std::optional<std::vector<TopLevelWindow>> queryTopLevels(bool viewableOnly);

// The top-level whose client or frame is id, mapped or not; nothing when id names no such window.
std::optional<TopLevelWindow> queryTopLevel(std::uint32_t id);

} // namespace inkvane::x11
