#pragma once

#include "engine/painting/geometry.hpp"

#include <optional>

namespace inkvane {

class Canvas;

// Paints a view's content on demand. The view asks shouldRepaint with the painter it replaces and paints again only
// when that says so (or when its size changed).
//
// A painter is a value that the widget builds afresh every frame; it holds nothing between paints. A painter that
// paints only what changed since the last paint (an incremental painter) keeps that memory in a cache object:
// - The cache is owned by whoever builds the painters (the widget's state, by value), lives as long as the view and
//   outlives every painter that points at it. Painters hold a plain pointer to it among their fields, every painter
//   built for the view points at the same cache, and none owns it.
// - The cache owns its logic: it changes only through its own methods, which only paint and repaintRegion call.
//   paint leaves it describing what was painted; repaintRegion measures the new painter against that, and may keep
//   in it what it worked out for the paint that follows.
// - shouldRepaint compares the painters' own fields and never reads or changes the cache, so a painter that says
//   nothing changed leaves it describing the frame on screen. repaintRegion of two painters that do not share a
//   cache is none: everything is painted again.
// - A cache serves one view, on the main thread.
class CustomPainter {
public:
    virtual ~CustomPainter() = default;
    virtual void paint(Canvas& canvas, Size size) const = 0;
    virtual bool shouldRepaint(CustomPainter const& oldPainter) const = 0;
    // Asked when shouldRepaint said so: the region (of the painted size) outside which this painter paints the
    // same pixels as oldPainter did, so that only it is painted again; none when that is not known. An empty
    // region repaints nothing.
    virtual std::optional<Rect> repaintRegion(CustomPainter const& /*oldPainter*/, Size /*size*/) const
    {
        return std::nullopt;
    }
};

} // namespace inkvane
