#pragma once

#include "platform/display/pixel_rect.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace inkvane {

enum class PixelFormat { rgba8888, bgra8888 };

// A decoded image: premultiplied pixels in device pixels, immutable once made. Shared by whoever draws or keeps it.
class Image {
public:
    // Copies raw pixels. rowBytes defaults to 4 × width; rows may be longer than that and only their first
    // 4 × width bytes are read. Throws std::invalid_argument, before copying anything, when the width or height is
    // not above 0, rowBytes is below 4 × width, the sizes overflow, or the buffer is shorter than the image.
    static std::shared_ptr<Image> fromPixels(std::span<const uint8_t> pixels, int width, int height, PixelFormat format,
        std::optional<size_t> rowBytes = std::nullopt);
    // Takes premultiplied BGRA rows of rowBytes bytes over as the image's own pixels, without a copy (a copy is made
    // only when the rows are not laid out as Cairo draws them: rowBytes not a multiple of 4). Throws as fromPixels.
    static std::shared_ptr<Image> adopt(std::vector<uint8_t> pixels, int width, int height, size_t rowBytes);
    // The same over size bytes at pixels that owner keeps unchanged while it is held; the image holds owner.
    static std::shared_ptr<Image> adopt(
        std::shared_ptr<void const> owner, uint8_t const* pixels, size_t size, int width, int height, size_t rowBytes);

    ~Image();
    Image(Image const&) = delete;
    Image& operator=(Image const&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }

    // The pixels as premultiplied RGBA rows of exactly 4 × width bytes.
    std::vector<uint8_t> toRawRgba() const;
    // A PNG file of the image (see png_encoder.hpp: RGBA, not premultiplied); nothing when
    // encoding fails.
    std::optional<std::vector<uint8_t>> encodePng() const;
    // The same of a rectangle of the image; throws std::out_of_range when it does not lie inside the image.
    std::optional<std::vector<uint8_t>> encodePng(PixelRect area) const;

    // The pixels as a Cairo ARGB32 image surface; for the canvas.
    cairo_surface_t* cairoSurface() const { return m_surface; }

private:
    friend class Surface;
    explicit Image(cairo_surface_t* surface, std::shared_ptr<void const> storage = {});

    // What holds the pixels of an adopted image; let go of after the surface that reads them.
    std::shared_ptr<void const> m_storage;
    cairo_surface_t* m_surface;
    int m_width;
    int m_height;
};

} // namespace inkvane
