#include "engine/painting/cairo_handles.hpp"

#include <cairo.h>

namespace inkvane {

void CairoRelease::operator()(cairo_t* cr) const { cairo_destroy(cr); }
void CairoRelease::operator()(cairo_pattern_t* pattern) const { cairo_pattern_destroy(pattern); }
void CairoRelease::operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
void CairoRelease::operator()(cairo_path_t* path) const { cairo_path_destroy(path); }
void CairoRelease::operator()(cairo_rectangle_list_t* list) const { cairo_rectangle_list_destroy(list); }

} // namespace inkvane
