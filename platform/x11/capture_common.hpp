#pragma once

#include "platform/display/pixel_rect.hpp"
#include "platform/x11/compositor.hpp"
#include "platform/x11/connection.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

// What the two capture paths share, the composited one (compositor.cpp) and the copy of what the screen shows on
// servers without Composite (screen_copy.cpp), and with them the window list (window_list.cpp).
namespace inkvane::x11::capture {

// The parts of r that none of cut covers.
std::vector<PixelRect> subtract(PixelRect const& r, std::span<PixelRect const> cut);

// A point of screen that none of covered covers.
std::optional<std::pair<int, int>> uncoveredPoint(PixelRect const& screen, std::span<PixelRect const> covered);

// Drops the error (if any) of a checked request whose outcome does not matter, so that it never reaches the
// connection's event handlers.
inline void ignore(xcb_connection_t* c, xcb_void_cookie_t cookie) { xcb_discard_reply(c, cookie.sequence); }

bool present(Connection& l, xcb_extension_t* extension);

// A child of the root as one round trip reads it; attributes or geometry are null for a window that went meanwhile.
struct RootChild {
    xcb_window_t window = XCB_WINDOW_NONE;
    Reply<xcb_get_window_attributes_reply_t> attributes;
    Reply<xcb_get_geometry_reply_t> geometry;
};

// The root's children, bottom to top; none when the tree cannot be read.
std::optional<std::vector<RootChild>> rootChildren(Connection& l);

// The child of the root that holds w (w itself when it is one); none for the root or a window that is gone.
xcb_window_t topLevelOf(Connection& l, xcb_window_t w);
std::set<xcb_window_t> topLevelsOf(Connection& l, std::span<std::uint32_t const> ids);

// Reads 32-bit pixels of a drawable back: through a shared-memory segment when the server offers MIT-SHM 1.2, else by
// GetImage. A spare segment is kept for the next read once every image read into it is let go; reads of the sizes that
// come back at every screenshot (a display) each keep a segment of their own for the program's life, so that neither
// side maps and faults in a new one each time. Not thread-safe; the compositor serialises its use.
class PixelReader {
public:
    // Where a read lands: the spare segment, or the one kept for reads of its size.
    enum class Memory { spare, kept };

    explicit PixelReader(Connection& l);
    bool sharedMemory() const { return m_shm; }
    // The pixels of rect of drawable, which must have 32 bits a pixel; null on failure. While they live, their
    // segment is not read into again.
    std::shared_ptr<CapturedPixels> read(xcb_drawable_t drawable, PixelRect const& rect, Memory memory = Memory::spare);
    // Lets go of the spare segment; images read into it keep it while they live. Kept segments stay.
    void releaseSpare() { m_spare.reset(); }

    // A 32-bit pixmap whose pixels are a segment shared with the server, and those pixels: what the server draws
    // there is read without a copy, once a round trip has passed the drawing requests. None where the server shares
    // no pixmaps.
    struct SharedPixmap {
        xcb_pixmap_t pixmap = XCB_NONE;
        std::shared_ptr<CapturedPixels> pixels;
    };
    std::optional<SharedPixmap> sharedPixmap(int width, int height, Memory memory);

private:
    class Segment;
    // A segment of size bytes that no image holds: the kept one of that size, else the spare, else a new one.
    std::shared_ptr<Segment> segmentFor(std::size_t size, Memory memory);

    // Sizes kept at once: a few displays (and the box around them all).
    static constexpr std::size_t kKeptSizes = 4;
    Connection& m_link;
    bool m_shm = false;
    bool m_shmPixmaps = false;
    std::shared_ptr<Segment> m_spare;
    std::vector<std::shared_ptr<Segment>> m_kept;
};

// Blends the pointer's image (XFixes) over pixels, which show the root from (left, top) on.
void drawPointer(Connection& l, CapturedPixels& pixels, int left, int top);

} // namespace inkvane::x11::capture
