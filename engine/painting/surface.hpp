#pragma once

#include "engine/painting/color.hpp"

#include <cstdint>
#include <memory>

typedef struct _cairo_surface cairo_surface_t;

namespace inkvane {

class Image;

// A raster target in device pixels (premultiplied ARGB32 words in native byte order) that a Canvas draws into.
class Surface {
public:
    // Starts fully transparent. Throws std::invalid_argument when a side is not above 0 or too large.
    Surface(int width, int height);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    int stride() const;
    uint8_t* data();
    const uint8_t* data() const;

    void clear(Color color = Color(0x00000000));
    // The pixel at (x, y), not premultiplied; transparent outside the surface.
    Color pixel(int x, int y) const;
    // A copy of the current pixels.
    std::shared_ptr<Image> toImage() const;

    cairo_surface_t* cairoSurface() const { return m_surface; }

private:
    cairo_surface_t* m_surface;
    int m_width;
    int m_height;
};

}
