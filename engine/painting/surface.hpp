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
    // What borrowed pixels hold when a surface starts drawing into them.
    enum class Borrowed { transparent, asTheyAre };
    // Draws into width x height words that someone else owns and keeps alive longer than the surface (rows of
    // 4 x width bytes). Throws as above.
    Surface(std::uint32_t* pixels, int width, int height, Borrowed contents);
    ~Surface();
    Surface(Surface const&) = delete;
    Surface& operator=(Surface const&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    int stride() const;
    uint8_t* data();
    uint8_t const* data() const;

    // Fills the surface with the colour. Clearing to transparent is deferred until something draws or reads, so a
    // paint that replaces every pixel (copyFrom) does not pay for it.
    void clear(Color color = Color(0x00000000));
    // True while every pixel is transparent because of a clear and nothing has drawn since.
    bool isClear() const { return m_clear; }
    // Replaces every pixel with the other surface's (of the same size).
    void copyFrom(Surface const& other);
    // Replaces the pixels under the patch, placed with its top-left corner at (x, y); it must lie inside.
    void writePixels(Surface const& patch, int x, int y);
    // Replaces the pixels of the rectangle (x, y, width, height) with those at the same place in the other surface,
    // which has the same size; the rectangle must lie inside.
    void copyPixels(Surface const& other, int x, int y, int width, int height);
    // Called before anything draws into the surface: performs a deferred clear and forgets the clear state.
    void prepareForDrawing();
    // The pixel at (x, y), not premultiplied; transparent outside the surface.
    Color pixel(int x, int y) const;
    // A copy of the current pixels.
    std::shared_ptr<Image> toImage() const;

    // The Cairo surface, with any deferred clear applied; draw into it only through a Canvas.
    cairo_surface_t* cairoSurface() const
    {
        applyPendingClear();
        return m_surface;
    }

private:
    friend class Canvas;
    void applyPendingClear() const;

    cairo_surface_t* m_surface;
    mutable bool m_pendingClear = false;
    bool m_clear = true;
    int m_width;
    int m_height;
};

} // namespace inkvane
