#include "engine/painting/image.hpp"

#include "engine/painting/png_encoder.hpp"

#include <cairo.h>

#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace inkvane {

namespace {

// Cairo's ARGB32 word, as bytes in memory on this little-endian machine: B, G, R, A.
static_assert(std::endian::native == std::endian::little, "pixel byte order assumes a little-endian host");
// Throws std::invalid_argument, before anything is read, when the sizes do not describe pixels in a buffer of size
// bytes.
void checkPixels(size_t size, int width, int height, size_t stride)
{
    if (width <= 0 || height <= 0)
        throw std::invalid_argument(
            "Image size must be positive, got " + std::to_string(width) + "x" + std::to_string(height));
    if (width > 32767 || height > 32767)
        throw std::invalid_argument("Image size too large: " + std::to_string(width) + "x" + std::to_string(height));
    size_t const rowLength = static_cast<size_t>(width) * 4;
    if (stride < rowLength)
        throw std::invalid_argument(
            "Row bytes " + std::to_string(stride) + " below 4 x width (" + std::to_string(rowLength) + ")");
    size_t const rows = static_cast<size_t>(height) - 1;
    if (rows != 0 && stride > (std::numeric_limits<size_t>::max() - rowLength) / rows)
        throw std::invalid_argument("Image byte size overflows");
    size_t const needed = stride * rows + rowLength;
    if (size < needed)
        throw std::invalid_argument(
            "Pixel buffer holds " + std::to_string(size) + " bytes, the image needs " + std::to_string(needed));
}

} // namespace

Image::Image(cairo_surface_t* surface, std::shared_ptr<void const> storage)
    : m_storage(std::move(storage))
    , m_surface(surface)
    , m_width(cairo_image_surface_get_width(surface))
    , m_height(cairo_image_surface_get_height(surface))
{
}

Image::~Image() { cairo_surface_destroy(m_surface); }

std::shared_ptr<Image> Image::adopt(std::vector<uint8_t> pixels, int width, int height, size_t rowBytes)
{
    auto held = std::make_shared<std::vector<uint8_t>>(std::move(pixels));
    uint8_t const* data = held->data();
    size_t const size = held->size();
    return adopt(std::move(held), data, size, width, height, rowBytes);
}

std::shared_ptr<Image> Image::adopt(
    std::shared_ptr<void const> owner, uint8_t const* pixels, size_t size, int width, int height, size_t rowBytes)
{
    std::span<const uint8_t> const bytes(pixels, size);
    if (rowBytes % 4 != 0 || rowBytes > static_cast<size_t>(std::numeric_limits<int>::max()))
        return fromPixels(bytes, width, height, PixelFormat::bgra8888, rowBytes);
    checkPixels(size, width, height, rowBytes);
    // Cairo takes the data as writable; an image never draws into its own pixels.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        const_cast<uint8_t*>(pixels), CAIRO_FORMAT_ARGB32, width, height, static_cast<int>(rowBytes));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return fromPixels(bytes, width, height, PixelFormat::bgra8888, rowBytes);
    }
    return std::shared_ptr<Image>(new Image(surface, std::move(owner)));
}

std::shared_ptr<Image> Image::fromPixels(
    std::span<const uint8_t> pixels, int width, int height, PixelFormat format, std::optional<size_t> rowBytes)
{
    size_t const rowLength = static_cast<size_t>(width) * 4;
    size_t const stride = rowBytes.value_or(rowLength);
    checkPixels(pixels.size(), width, height, stride);

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        throw std::runtime_error(
            "Could not allocate an image of " + std::to_string(width) + "x" + std::to_string(height));
    }
    cairo_surface_flush(surface);
    uint8_t* out = cairo_image_surface_get_data(surface);
    int outStride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        uint8_t const* src = pixels.data() + stride * y;
        uint8_t* dst = out + static_cast<size_t>(outStride) * y;
        if (format == PixelFormat::bgra8888) {
            std::memcpy(dst, src, rowLength);
            continue;
        }
        for (int x = 0; x < width; ++x, src += 4, dst += 4) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            dst[3] = src[3];
        }
    }
    cairo_surface_mark_dirty(surface);
    return std::shared_ptr<Image>(new Image(surface));
}

std::vector<uint8_t> Image::toRawRgba() const
{
    std::vector<uint8_t> out(static_cast<size_t>(m_width) * m_height * 4);
    cairo_surface_flush(m_surface);
    uint8_t const* in = cairo_image_surface_get_data(m_surface);
    int stride = cairo_image_surface_get_stride(m_surface);
    uint8_t* dst = out.data();
    for (int y = 0; y < m_height; ++y) {
        uint8_t const* src = in + static_cast<size_t>(stride) * y;
        for (int x = 0; x < m_width; ++x, src += 4, dst += 4) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            dst[3] = src[3];
        }
    }
    return out;
}

std::optional<std::vector<uint8_t>> Image::encodePng() const
{
    return encodePng(PixelRect::fromXYWH(0, 0, m_width, m_height));
}

std::optional<std::vector<uint8_t>> Image::encodePng(PixelRect area) const
{
    int const left = area.left(), top = area.top(), width = area.width(), height = area.height();
    if (left < 0 || top < 0 || width < 0 || height < 0 || width > m_width - left || height > m_height - top)
        throw std::out_of_range("RangeError: the rectangle " + std::to_string(left) + "," + std::to_string(top) + " "
            + std::to_string(width) + "x" + std::to_string(height) + " lies outside the image");
    cairo_surface_flush(m_surface);
    const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(m_surface));
    uint8_t const* first
        = cairo_image_surface_get_data(m_surface) + stride * static_cast<size_t>(top) + static_cast<size_t>(left) * 4;
    return inkvane::encodePng({first, width, height, stride});
}

} // namespace inkvane
