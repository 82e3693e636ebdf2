#pragma once

#include "platform/x11/connection.hpp"
#include "platform/x11/coverage_mask.hpp"
#include "platform/x11/display.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include <xcb/xcb.h>

namespace inkvane::x11 {

// Cuts a transparent window to the pixels it draws (X Shape, bounding region), for screens where no compositing
// manager blends windows: there X shows a window's transparent pixels as black, and the desktop under them would
// disappear. Each present changes the region only by what its area changed. Not thread-safe: its window's lock
// guards it.
class WindowShape {
public:
    WindowShape(Connection& conn, xcb_window_t window);

    bool active() const { return m_active; }
    // Cuts the window to nothing: it shows again with what the presents that follow draw.
    void start();
    // Shows the whole window again.
    void stop();

    // Before area of pixels (premultiplied ARGB words, stride words a row, width x height in all) is sent to the
    // window: the region takes in the pixels of area that now show something. They are taken in first because the
    // server keeps nothing of what is drawn outside the region.
    void beforePresent(std::uint32_t const* pixels, std::size_t stride, int width, int height, PixelRect area);
    // After the pixels are sent: the region lets go of those of area that no longer show anything. Only now, so that
    // the server holds them cleared (a capture of the window reads them).
    void afterPresent();

    // Whether a present sent already repaints an exposure that the server sent for area at this request sequence:
    // taking pixels into the region exposes them, right before they are drawn.
    bool repaintedAlready(std::uint32_t sequence, PixelRect area);

private:
    // Sends rects (YX-banded) as one operation on the bounding region, in requests that fit the server's limit;
    // returns the sequence numbers of the first request and of the last.
    std::pair<std::uint32_t, std::uint32_t> send(std::uint8_t operation, std::vector<PixelRect> const& rects);

    struct Grown {
        std::uint32_t first = 0; // the requests that took pixels in
        std::uint32_t last = 0;
        PixelRect painted; // what the present right after them drew
    };

    Connection& m_conn;
    xcb_window_t m_window;
    bool m_active = false;
    // The region is not yet what the mask holds: the next present sets it whole.
    bool m_replace = false;
    CoverageMask m_mask;
    std::vector<PixelRect> m_removed;
    std::deque<Grown> m_grown;
};

} // namespace inkvane::x11
