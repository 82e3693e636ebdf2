#pragma once

#include "engine/painting/color.hpp"
#include "engine/painting/geometry.hpp"

namespace inkvane {

class Canvas;

// Whether the engine has a glyph of its own for an icon code point.
bool hasIconGlyph(char32_t codePoint);

// Draws the icon glyph of a code point into the box (one em square) in the colour: a simple vector drawing per
// code point of the tool icons and the framework icons the application uses, and an outlined box for any other
// code point.
void drawIconGlyph(Canvas& canvas, char32_t codePoint, Rect const& box, Color color);

} // namespace inkvane
