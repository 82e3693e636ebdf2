#pragma once

#include "engine/painting/geometry.hpp"
#include "engine/painting/paint.hpp"

#include <cairo.h>

// Drawing helpers of this library's own, hidden from its users: calls to them bind within it, as calls within one
// file do, and the per-row blends cost no indirection.
#pragma GCC visibility push(hidden)

namespace inkvane {

// Sets the paint's line width, cap, join and miter limit on the context; a width of 0 or less is a hairline of one
// device pixel.
void applyStroke(cairo_t* cr, Paint const& paint);
// Strokes or fills the current path as the paint's style says (the source is set).
void strokeOrFill(cairo_t* cr, Paint const& paint);
// How far a stroke's ink reaches from its path, in half line widths: square caps reach their corners, miters as far
// as the limit lets them.
double strokeReachFactor(Paint const& paint);
// The box in device space around a rectangle in user space: under the context's transform, or under `m`.
Rect deviceBox(cairo_t* cr, Rect const& r);
Rect deviceBox(cairo_matrix_t const& m, Rect const& r);

} // namespace inkvane

#pragma GCC visibility pop
