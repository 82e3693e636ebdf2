#pragma once

#include "platform/x11/compositor.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>

// An immutable image: 4 bytes a pixel in memory order blue, green, red, alpha, premultiplied, top row first.
namespace inkvane::coregraphics {

class Image {
public:
    explicit Image(std::shared_ptr<x11::CapturedPixels> pixels)
        : m_pixels(std::move(pixels))
    {
    }
    // An image of one colour (bgra as a little-endian word: alpha in the high byte).
    static std::shared_ptr<Image> filled(int width, int height, std::uint32_t bgra);

    int width() const { return m_pixels->width(); }
    int height() const { return m_pixels->height(); }
    std::size_t bytesPerRow() const { return m_pixels->stride(); }
    std::uint8_t const* data() const { return m_pixels->data(); }

private:
    std::shared_ptr<x11::CapturedPixels> m_pixels;
};

} // namespace inkvane::coregraphics
