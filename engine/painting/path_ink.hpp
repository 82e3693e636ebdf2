#pragma once

#include "engine/painting/geometry.hpp"
#include "engine/painting/ink_cover.hpp"
#include "engine/painting/paint.hpp"

#include <functional>
#include <optional>

typedef struct _cairo cairo_t;

// Drawing helpers of this library's own, hidden from its users: calls to them bind within it, as calls within one
// file do, and the per-row blends cost no indirection.
#pragma GCC visibility push(hidden)

namespace inkvane {

// Marks in `into` the device pixels that stroking or filling (as the paint says) the shape that `emit` makes under
// the context's transform may change, and tells the device box it reaches; none for a path of no points. The
// context's state is left as it was, its path cleared.
std::optional<Rect> recordPathInk(
    cairo_t* cr, Paint const& paint, std::function<void(cairo_t*)> const& emit, InkCover& into);

} // namespace inkvane

#pragma GCC visibility pop
