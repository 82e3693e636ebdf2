#pragma once

typedef struct _cairo_surface cairo_surface_t;

namespace inkvane {

// Blurs the premultiplied ARGB32 pixels of an image surface in place with a Gaussian of `sigma` pixels, reaching
// three sigmas (a sigma of 0 or less leaves them as they are).
void gaussianBlur(cairo_surface_t* surface, double sigma);

}
