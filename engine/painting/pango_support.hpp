#pragma once

#include <memory>

#include <pango/pangocairo.h>

namespace inkvane {

struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};

using PangoContextPtr = std::unique_ptr<PangoContext, GObjectUnref>;

// A text context on a font map of its own (Pango's default map is per thread), with hinting off and unrounded glyph
// positions, so that sizes are fractional and do not depend on the device transform: measuring and painting a text
// give the same size.
PangoContextPtr makeTextContext();

} // namespace inkvane
