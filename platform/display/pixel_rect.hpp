#pragma once

// Display geometry without X types: the window model, the X backend and the engine share it.
namespace inkvane::display {

// A rectangle of root pixels: origin top-left, y down.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(PixelRect const&) const = default;
};

} // namespace inkvane::display
