#pragma once

#include "engine/painting/coverage_record.hpp"
#include "engine/painting/ink_cover.hpp"
#include "engine/painting/paint.hpp"

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

// Drawing helpers of this library's own, hidden from its users: calls to them bind within it, as calls within one
// file do, and the per-row blends cost no indirection.
#pragma GCC visibility push(hidden)

namespace inkvane {

// Zeroed bytes that a shape's coverage is rasterised into, kept zero between shapes (what a shape covered is cleared
// once it is read), so that a shape costs what it covers rather than its box: a line across the window has a large
// box and covers little of it. Large ones go back to the system when the drawing that needed them is done.
class CoverageScratch {
public:
    static CoverageScratch& forThisThread();
    // Null when the memory cannot be had.
    uint8_t* zeroed(size_t bytes);
    void releaseLarge();

private:
    static constexpr size_t kKept = 1 << 20;
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> m_memory;
    size_t m_size = 0;
};

// Rasterises the shape that `emit` makes under the transform `m`, stroked or filled as the paint says, onto zeroed
// 8-bit pixels that hold the device box (rows `stride` bytes apart); keeps its coverage within the tiles of its ink
// as the record's next shape, and zeroes those pixels again.
void keepCoverage(CoverageRecord& record, Paint const& paint, cairo_matrix_t const& m,
    std::function<void(cairo_t*)> const& emit, InkCover const& ink, PixelRect box, uint8_t* pixels, int stride);

} // namespace inkvane

#pragma GCC visibility pop
