#include "platform/x11/window_shape.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include <xcb/shape.h>

namespace inkvane::x11 {

namespace {

// Rectangles a request, well inside the core protocol's limit of 256 kB, so that no server needs BIG-REQUESTS.
constexpr std::size_t kRectanglesPerRequest = 16384;

// How many presents may be sent before the exposures of the first come back.
constexpr std::size_t kMaxGrownKept = 64;

} // namespace

WindowShape::WindowShape(Connection& conn, xcb_window_t window)
    : m_conn(conn)
    , m_window(window)
{
}

void WindowShape::start()
{
    static std::once_flag said;
    std::call_once(said, [] {
        std::fprintf(stderr,
            "No compositing manager is running: transparent windows show only what they draw, and translucent ink "
            "on them shows opaque\n");
        std::fflush(stderr);
    });
    m_active = true;
    m_replace = true;
    m_mask.reset(0, 0);
    send(XCB_SHAPE_SO_SET, {});
}

void WindowShape::stop()
{
    m_active = false;
    m_replace = false;
    m_mask = CoverageMask(); // its memory too
    m_removed.clear();
    m_grown.clear();
    xcb_shape_mask(m_conn.xcb(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, m_window, 0, 0, XCB_NONE);
}

void WindowShape::beforePresent(std::uint32_t const* pixels, std::size_t stride, int width, int height, PixelRect area)
{
    if (m_mask.width() != width || m_mask.height() != height) {
        m_mask.reset(width, height);
        m_replace = true;
    }
    // A region set anew is set from the whole mask: all of it must be read.
    if (m_replace)
        area = PixelRect::fromXYWH(0, 0, width, height);
    auto change = m_mask.update(pixels, stride, area);
    m_removed = std::move(change.removed);
    if (change.added.empty())
        return;
    auto const [first, last] = send(XCB_SHAPE_SO_UNION, change.added);
    if (m_grown.size() == kMaxGrownKept)
        m_grown.pop_front();
    m_grown.push_back({first, last, area});
}

void WindowShape::afterPresent()
{
    if (m_replace) {
        m_replace = false;
        send(XCB_SHAPE_SO_SET, m_mask.rectangles());
    } else if (!m_removed.empty()) {
        send(XCB_SHAPE_SO_SUBTRACT, m_removed);
    }
    m_removed.clear();
}

bool WindowShape::repaintedAlready(std::uint32_t sequence, PixelRect area)
{
    // Exposures come in the order of the requests that made them: older records can no longer match.
    while (!m_grown.empty() && !sequenceAtOrAfter(m_grown.front().last, sequence))
        m_grown.pop_front();
    return std::any_of(m_grown.begin(), m_grown.end(),
        [&](Grown const& g) { return sequenceAtOrAfter(sequence, g.first) && g.painted.contains(area); });
}

std::pair<std::uint32_t, std::uint32_t> WindowShape::send(std::uint8_t operation, std::vector<PixelRect> const& rects)
{
    std::vector<xcb_rectangle_t> batch;
    std::uint32_t first = 0, last = 0;
    std::size_t done = 0;
    do {
        std::size_t const count = std::min(kRectanglesPerRequest, rects.size() - done);
        batch.clear();
        for (std::size_t i = done; i < done + count; ++i) {
            auto const& r = rects[i];
            batch.push_back({static_cast<std::int16_t>(r.x()), static_cast<std::int16_t>(r.y()),
                static_cast<std::uint16_t>(r.width()), static_cast<std::uint16_t>(r.height())});
        }
        // A region set in parts: the first part sets it, the others add to it.
        std::uint8_t const op
            = operation == XCB_SHAPE_SO_SET && done > 0 ? std::uint8_t {XCB_SHAPE_SO_UNION} : operation;
        last = xcb_shape_rectangles(m_conn.xcb(), op, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_YX_BANDED, m_window, 0,
            0, static_cast<std::uint32_t>(batch.size()), batch.data())
                   .sequence;
        if (done == 0)
            first = last;
        done += count;
    } while (done < rects.size());
    return {first, last};
}

} // namespace inkvane::x11
