#pragma once

#include "engine/painting/color.hpp"
#include "platform/display/pixel_rect.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace inkvane {

class Canvas;
class Surface;

// Repaints a rectangle of a window's pixels and copies into them only the pixels that changed. The rectangle is
// painted on a band of the window's full width (so that every shape is rasterised as in a whole repaint), a strip of
// rows at a time where it is taller than the band. The one band is kept between repaints: its pages, mapped when it is
// made, serve every later region instead of each large region mapping and faulting in a band of its own. Main thread
// only.
class RegionPainter {
public:
    using PaintCallback = std::function<void(Canvas& canvas)>;

    // The band holds at most `bandPixels` pixels, and at least a row.
    explicit RegionPainter(std::size_t bandPixels = kBandPixels);
    ~RegionPainter();
    RegionPainter(RegionPainter const&) = delete;
    RegionPainter& operator=(RegionPainter const&) = delete;

    // Paints `area` of `shown` afresh: cleared to the background, then `paint` draws on a canvas placed as one over
    // the whole of `shown` with the area (or the strip of it being painted) as its pixels that matter. Where the
    // area's device pixels differ from the shown ones, they are copied into `shown`. Returns the smallest rectangle
    // holding every pixel that changed (empty when none did).
    PixelRect repaint(Surface& shown, PixelRect area, Color background, PaintCallback const& paint);
    // Lets the kept band go (a window that changed size or is gone).
    void reset();

    // Some 270 rows of a 4K window: a pointer's regions fit in one strip.
    static constexpr std::size_t kBandPixels = std::size_t {1} << 20;

private:
    // Paints the strip's rows on the band and copies what changed; returns the box of that.
    PixelRect repaintStrip(Surface& shown, PixelRect strip, Color background, PaintCallback const& paint);

    class BandPixels;

    std::size_t m_bandPixels;
    std::unique_ptr<BandPixels> m_pixels;
    std::unique_ptr<Surface> m_band;
    // The band's first rows as a surface of each height a strip had: made once, they serve every later strip of that
    // height (making one costs more than painting a pointer's small region).
    std::vector<std::unique_ptr<Surface>> m_strips;
};

} // namespace inkvane
