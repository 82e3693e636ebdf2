#include "engine/painting/coverage_drawing.hpp"

#include "engine/painting/cairo_handles.hpp"
#include "engine/painting/cairo_support.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace inkvane {

CoverageScratch& CoverageScratch::forThisThread()
{
    thread_local CoverageScratch scratch;
    return scratch;
}

uint8_t* CoverageScratch::zeroed(size_t bytes)
{
    if (bytes > m_size) {
        m_memory.reset(static_cast<uint8_t*>(std::calloc(bytes, 1)));
        m_size = m_memory ? bytes : 0;
    }
    return m_memory.get();
}

void CoverageScratch::releaseLarge()
{
    if (m_size > kKept) {
        m_memory.reset();
        m_size = 0;
    }
}

void keepCoverage(CoverageRecord& record, Paint const& paint, cairo_matrix_t const& m,
    std::function<void(cairo_t*)> const& emit, InkCover const& ink, PixelRect box, uint8_t* pixels, int stride)
{
    int const width = box.width(), height = box.height();
    {
        const CairoSurface surface(cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_A8, width, height, stride));
        cairo_surface_set_device_offset(surface.get(), -box.left(), -box.top());
        {
            const CairoContext cr(cairo_create(surface.get()));
            cairo_set_matrix(cr.get(), &m);
            cairo_set_fill_rule(cr.get(), CAIRO_FILL_RULE_WINDING);
            emit(cr.get());
            strokeOrFill(cr.get(), paint);
        }
        cairo_surface_finish(surface.get());
    }

    // Only the tiles of the shape's ink can be covered: read them, then clear them for the next shape.
    std::vector<PixelRect> within;
    for (Rect const& r : ink.runs()) {
        PixelRect const b = box.intersection(PixelRect::fromLTRB(
            static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right), static_cast<int>(r.bottom)));
        if (!b.empty())
            within.push_back(b);
    }
    record.addShape(paint.color, box, pixels, stride, within);
    for (auto const& b : within)
        for (int y = b.top(); y < b.bottom(); ++y)
            std::memset(pixels + static_cast<size_t>(y - box.top()) * stride + (b.left() - box.left()), 0,
                static_cast<size_t>(b.width()));
}

} // namespace inkvane
