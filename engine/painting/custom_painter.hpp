#pragma once

#include "engine/painting/geometry.hpp"

namespace inkvane {

class Canvas;

// Paints a view's content on demand. The view asks shouldRepaint with the painter it replaces and paints again only
// when that says so (or when its size changed).
class CustomPainter {
public:
    virtual ~CustomPainter() = default;
    virtual void paint(Canvas& canvas, Size size) const = 0;
    virtual bool shouldRepaint(const CustomPainter& oldPainter) const = 0;
};

}
