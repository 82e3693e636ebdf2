#pragma once

#include "platform/appkit/geometry.hpp"
#include "platform/coregraphics/image.hpp"
#include "platform/coregraphics/window_list.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace inkvane::coregraphics {

// Options of windowListCreateImage; they combine by bitwise or.
inline constexpr std::uint32_t kWindowImageDefault = 0;
inline constexpr std::uint32_t kWindowImageBoundsIgnoreFraming = 1;

// An image of screenBounds (top-left points) at pixel resolution, without the pointer. With
// kWindowListOptionOnScreenOnly: every on-screen window over the desktop, blended as a compositing desktop shows
// them. With kWindowListOptionIncludingWindow: windowId alone, also where other windows cover it (transparent
// elsewhere). Null when the image cannot be made. Headless, the desktop is plain black and windows have no image.
// Thread-safe.
std::shared_ptr<Image> windowListCreateImage(
    appkit::Rect screenBounds, std::uint32_t listOption, WindowId windowId, std::uint32_t imageOption);

} // namespace inkvane::coregraphics

namespace inkvane::coregraphics {

// Has the window server keep every window's pixels from now on, so that images of covered windows are whole.
// Later calls are free.
void prepareWindowImages();

// Keeps the other clients of the window server waiting while it lives, so that an image taken meanwhile does not
// wait behind their drawing. For one image at a time, never for a stream.
class WindowServerHold {
public:
    WindowServerHold();
    ~WindowServerHold();
    WindowServerHold(WindowServerHold const&) = delete;
    WindowServerHold& operator=(WindowServerHold const&) = delete;

private:
    std::optional<x11::ServerHold> m_hold;
};

// Gives back the memory that window images keep for the next image.
void releaseWindowImageMemory();

} // namespace inkvane::coregraphics
