#pragma once

#include "engine/painting/geometry.hpp"
#include "engine/painting/path.hpp"

typedef struct _cairo cairo_t;

namespace inkvane {

// Emits as much of a path as a fill needs to colour the device box as the whole path does there (within a sub-row
// of coverage beside it). Passing over the chunks of the path that lie wholly beyond the same sides of the box
// emits exactly what walking every segment does.
enum class CullWalk { everySegment, byChunks };
void appendCulledPathToCairo(cairo_t* cr, Path const& path, Rect const& box, CullWalk walk = CullWalk::byChunks);
// The same for the path along `out` and back along `back` (see Canvas::drawPath).
void appendCulledPathToCairo(
    cairo_t* cr, Path const& out, Path const& back, Rect const& box, CullWalk walk = CullWalk::byChunks);

} // namespace inkvane
