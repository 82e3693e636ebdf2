#pragma once

typedef struct _cairo_surface cairo_surface_t;

// Drawing helpers of this library's own, hidden from its users: calls to them bind within it, as calls within one
// file do, and the per-row blends cost no indirection.
#pragma GCC visibility push(hidden)

namespace inkvane {

// Blurs the premultiplied ARGB32 pixels of an image surface in place with a Gaussian of `sigma` pixels, reaching
// three sigmas (a sigma of 0 or less leaves them as they are).
void gaussianBlur(cairo_surface_t* surface, double sigma);

} // namespace inkvane

#pragma GCC visibility pop
