#pragma once

#include "platform/appkit/geometry.hpp"
#include "platform/coregraphics/image.hpp"
#include "platform/coregraphics/window_list.hpp"

#include <cstdint>
#include <memory>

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

// Gives back the memory that window images keep for the next image.
void releaseWindowImageMemory();

} // namespace inkvane::coregraphics
