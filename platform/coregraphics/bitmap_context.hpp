#pragma once

#include "platform/appkit/geometry.hpp"
#include "platform/coregraphics/image.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace inkvane::coregraphics {

enum class ColorSpace { deviceRgb };

// Bitmap layout flags.
inline constexpr std::uint32_t kImageAlphaPremultipliedFirst = 2;
inline constexpr std::uint32_t kBitmapByteOrder32Little = 2u << 12;

// Draws into memory the caller owns. The only layout offered is 8 bits a component, premultiplied alpha first,
// 32-bit little-endian (blue, green, red, alpha in memory). The origin is the bottom-left corner.
class BitmapContext {
public:
    // Null when the layout is not offered or bytesPerRow cannot hold a row.
    static std::unique_ptr<BitmapContext> create(void* data, std::size_t width, std::size_t height,
        std::size_t bitsPerComponent, std::size_t bytesPerRow, ColorSpace space, std::uint32_t bitmapInfo);

    // Draws image at its own size with its top-left corner at rect's (in pixels), blending source over; the parts
    // outside the bitmap are left out. (The image is not scaled to rect's size: no caller needs it.)
    void drawImage(appkit::Rect rect, Image const& image);

private:
    BitmapContext(std::uint8_t* data, std::size_t width, std::size_t height, std::size_t bytesPerRow)
        : m_data(data)
        , m_width(width)
        , m_height(height)
        , m_bytesPerRow(bytesPerRow)
    {
    }

    std::uint8_t* m_data;
    std::size_t m_width;
    std::size_t m_height;
    std::size_t m_bytesPerRow;
};

} // namespace inkvane::coregraphics
