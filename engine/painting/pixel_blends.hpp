#pragma once

#include "engine/painting/color.hpp"
#include "engine/painting/coverage_record.hpp"

#include <cstdint>
#include <optional>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

// Drawing helpers of this library's own, hidden from its users: calls to them bind within it, as calls within one
// file do, and the per-row blends cost no indirection.
#pragma GCC visibility push(hidden)

namespace inkvane {

// Blends onto ARGB32 pixels byte for byte as Cairo composites there, without the pattern and composite set up it
// costs for every shape or layer: the cursor's few small shapes and a replayed stroke's runs are cheaper to blend.

// Composites an opaque colour through the coverage of the columns x0 to x1 of an ARGB32 row as Cairo fills or
// strokes it there: each channel becomes c·a + d·(255 − a) for a coverage a, each product divided by 255 rounding
// halves down (the sum stays within 255).
void blendOpaqueRow(uint8_t const* cover, uint32_t* line, int x0, int x1, uint32_t colour);

// The same through a coverage mask placed at (x, y) of an ARGB32 surface.
void blendOpaque(cairo_surface_t* coverage, cairo_surface_t* target, int x, int y, uint32_t colour);

// One row of blendOver: the pixels `from` over the columns x0 to x1 of the target's row.
void blendOverRow(uint32_t const* from, uint32_t* line, int x0, int x1);

// Composites a premultiplied ARGB32 layer placed at (x, y) over an ARGB32 surface as Cairo paints it there with the
// operator OVER: each channel becomes s + d·(255 − sa)/255, the product rounded to nearest and the sum saturated.
// Cairo's own way costs a pattern, a composite set up and its clip for every layer, more than a cursor's small
// layers take to blend.
void blendOver(
    cairo_surface_t* layer, cairo_surface_t* target, int x, int y, std::optional<PixelRect> within = std::nullopt);

// The premultiplied pixel that Cairo composites for a colour, as it converts the colour itself (found once per colour
// by letting it paint one pixel).
uint32_t pixelOf(Color color);

// Composites a colour of any opacity through the coverage of the columns x0 to x1 of an ARGB32 row as Cairo masks
// the colour with it (operator OVER): the colour's pixel times each coverage, every channel rounded to nearest, then
// composited over as blendOver does. Cairo's own way costs a pattern and a composite set up for every shape.
void blendThroughRow(uint8_t const* cover, uint32_t* line, int x0, int x1, uint32_t pixel);

// The same through a coverage mask placed at (x, y) of an ARGB32 surface.
void blendThrough(cairo_surface_t* coverage, cairo_surface_t* target, int x, int y, uint32_t pixel);

// Blends the kept shapes from `from` up to `to` whose boxes meet `all` onto the rows of an ARGB32 target whose first
// pixel is the device pixel (dx, dy), within the device boxes (as forEachRun takes them, all within `all`), as
// drawing the shapes there did.
void blendRecordedShapes(CoverageRecord const& record, size_t from, size_t to, cairo_surface_t* target, int dx, int dy,
    std::vector<PixelRect> const& within, PixelRect const& all);

} // namespace inkvane

#pragma GCC visibility pop
