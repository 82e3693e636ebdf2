#pragma once

#include "platform/x11/display.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

// The in-house capture compositor: images of the desktop and of single windows read from the X server, composited
// as a compositing manager would show them, without X types for the modules outside platform/x11/.
namespace inkvane::x11 {

// Pixels read back from the server: 4 bytes a pixel in memory order blue, green, red, alpha, premultiplied, top row
// first. The memory may be a segment shared with the server; it stays valid while this object lives.
class CapturedPixels {
public:
    CapturedPixels(int width, int height, std::size_t stride, std::uint8_t* data, std::shared_ptr<void> owner)
        : m_width(width)
        , m_height(height)
        , m_stride(stride)
        , m_data(data)
        , m_owner(std::move(owner))
    {
    }

    // Pixels of one colour in memory of their own (bgra as a little-endian word); null when out of memory.
    static std::shared_ptr<CapturedPixels> filled(int width, int height, std::uint32_t bgra);

    int width() const { return m_width; }
    int height() const { return m_height; }
    std::size_t stride() const { return m_stride; }
    std::uint8_t const* data() const { return m_data; }
    std::uint8_t* data() { return m_data; }

private:
    int m_width;
    int m_height;
    std::size_t m_stride;
    std::uint8_t* m_data;
    std::shared_ptr<void> m_owner;
};

// Makes the server keep every top-level's pixels off screen (automatic Composite redirection), so that obscured
// windows can be read. Without Composite or RENDER, captures read the screen as it shows instead, and only windows
// that nothing covers can be captured. Done once per process; later calls are free. False when the screen cannot
// be read at all.
bool prepareCapture();

// The desktop inside area (root pixels): the root background (the published wallpaper, else the root's pixels where
// no window stands and its background colour under every window), then every mapped top-level bottom to top, blended
// with its alpha and _NET_WM_WINDOW_OPACITY, leaving out the top-levels whose client or frame is in excluded; the
// pointer drawn on top when withCursor. Null on failure, with no display, or for an area outside X's 16-bit
// coordinates.
std::shared_ptr<CapturedPixels> composeDesktop(
    PixelRect area, std::span<std::uint32_t const> excluded, bool withCursor);

// Holds the X server for this process while it lives: other clients' requests (a compositing manager's repaints)
// wait until the capture made meanwhile has read what it needs, instead of the capture waiting behind them. For a
// single image; a stream of images must not hold the others off at every frame.
class ServerHold {
public:
    ServerHold();
    ~ServerHold();
    ServerHold(ServerHold const&) = delete;
    ServerHold& operator=(ServerHold const&) = delete;

private:
    bool m_held = false;
};

// Gives back the memory kept between captures for the next one (a stream's frames reuse it); the next capture takes
// new memory.
void releaseCaptureMemory();

// The pixels of one mapped top-level (its frame when a window manager framed it), also where other windows cover
// it (without Composite: only when nothing covers it); depth-24 windows come out opaque; the pointer drawn on top
// where it is over the window when withCursor. Null when the window is not mapped or on failure.
std::shared_ptr<CapturedPixels> composeWindow(std::uint32_t window, bool withCursor = false);

} // namespace inkvane::x11
