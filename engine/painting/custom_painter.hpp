#pragma once

#include "engine/painting/geometry.hpp"

#include <optional>

namespace inkvane {

class Canvas;

// Paints a view's content on demand. The view asks shouldRepaint with the painter it replaces and paints again only
// when that says so (or when its size changed).
class CustomPainter {
public:
    virtual ~CustomPainter() = default;
    virtual void paint(Canvas& canvas, Size size) const = 0;
    virtual bool shouldRepaint(const CustomPainter& oldPainter) const = 0;
    // Asked when shouldRepaint said so: the region (of the painted size) outside which this painter paints the
    // same pixels as oldPainter did, so that only it is painted again; none when that is not known. An empty
    // region repaints nothing.
    virtual std::optional<Rect> repaintRegion(const CustomPainter& /*oldPainter*/, Size /*size*/) const
    {
        return std::nullopt;
    }
};

}
