#pragma once

#include <memory>

typedef struct _cairo cairo_t;
typedef struct _cairo_pattern cairo_pattern_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct cairo_path cairo_path_t;
typedef struct _cairo_rectangle_list cairo_rectangle_list_t;

namespace inkvane {

// Lets go of a Cairo handle. The owners below hold what a drawing makes for as long as it runs, and let it go however
// it ends: a drawing callback may throw.
struct CairoRelease {
    void operator()(cairo_t* cr) const;
    void operator()(cairo_pattern_t* pattern) const;
    void operator()(cairo_surface_t* surface) const;
    void operator()(cairo_path_t* path) const;
    void operator()(cairo_rectangle_list_t* list) const;
};

using CairoContext = std::unique_ptr<cairo_t, CairoRelease>;
using CairoPattern = std::unique_ptr<cairo_pattern_t, CairoRelease>;
using CairoSurface = std::unique_ptr<cairo_surface_t, CairoRelease>;
using CairoPath = std::unique_ptr<cairo_path_t, CairoRelease>;
using CairoRectangleList = std::unique_ptr<cairo_rectangle_list_t, CairoRelease>;

} // namespace inkvane
