#pragma once

#include "platform/x11/capture_common.hpp"

#include <cstdint>
#include <memory>
#include <set>

// Capture on servers without Composite (VNC servers, some remote desktops): what the screen shows, read back from the
// root. Windows that other windows cover cannot be read there.
namespace inkvane::x11::capture {

class ScreenCopy {
public:
    ScreenCopy(Connection& l, PixelReader& reader);

    // Whether the root's pixels can be read as 32-bit BGR (every common TrueColor screen of depth 24 or 32).
    bool ready() const { return m_ready; }

    // The screen inside area (root pixels); where a window left out shows, the root's background colour, as is
    // everything outside the screen.
    std::shared_ptr<CapturedPixels> desktop(PixelRect const& area, std::set<xcb_window_t> const& excluded, bool cursor);
    // The on-screen pixels of a mapped top-level; null when another window covers part of it or part of it is off
    // the screen.
    std::shared_ptr<CapturedPixels> window(xcb_window_t top, bool cursor);

private:
    struct TopLevel {
        xcb_window_t window;
        PixelRect rect; // its border included: what it covers on the screen
    };
    // The mapped top-levels that draw on the screen, bottom to top.
    std::vector<TopLevel> stack();
    PixelRect screen() const;
    std::uint32_t backgroundPixel(std::vector<TopLevel> const& tops);
    // Reads rect of the root, opaque.
    std::shared_ptr<CapturedPixels> readRoot(PixelRect const& rect);

    Connection& m_link;
    PixelReader& m_reader;
    bool m_ready = false;
};

} // namespace inkvane::x11::capture
