#pragma once

#include "platform/appkit/window_system.hpp"

#include <cstdint>
#include <string_view>

// Single lines of text drawn into a window's pixels with the system's sans-serif font (found through fontconfig,
// rendered by FreeType), for the window system's own panels. Thread-safe.
namespace inkvane::appkit::paneltext {

// Draws utf8 onto image with the top of its line box at (x, top), pixelSize pixels high, in colour (opaque ARGB),
// clipped to the image and to maxWidth pixels. Returns the width drawn; 0 when no font can be found.
int draw(PixelImage& image, int x, int top, std::string_view utf8, int pixelSize, std::uint32_t colour, int maxWidth);

} // namespace inkvane::appkit::paneltext
