#include "engine/painting/surface.hpp"

#include "engine/painting/canvas.hpp"
#include "engine/painting/image.hpp"

#include <cairo.h>
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace inkvane {

namespace {

// Zeroed pixel memory: large blocks are mapped from the system, whose fresh pages read as zero until first
// touched; the allocator could hand out a reused block that would have to be cleared whole.
struct PixelMemory {
    static constexpr size_t kMapFrom = 1 << 20;

    explicit PixelMemory(size_t bytes)
        : size(bytes)
    {
        if (bytes >= kMapFrom) {
            void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            data = mapped == MAP_FAILED ? nullptr : static_cast<unsigned char*>(mapped);
        } else {
            data = static_cast<unsigned char*>(std::calloc(bytes, 1));
        }
    }
    ~PixelMemory()
    {
        if (size >= kMapFrom && data)
            munmap(data, size);
        else
            std::free(data);
    }
    PixelMemory(PixelMemory const&) = delete;
    PixelMemory& operator=(PixelMemory const&) = delete;

    static void destroy(void* memory) { delete static_cast<PixelMemory*>(memory); }

    size_t size;
    unsigned char* data = nullptr;
};

} // namespace

Surface::Surface(int width, int height)
    : m_width(width)
    , m_height(height)
{
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767)
        throw std::invalid_argument("Bad surface size " + std::to_string(width) + "x" + std::to_string(height));
    // Zero pages of its own rather than memory cleared by Cairo: a window-sized surface that is drawn in a corner
    // then costs the pages of that corner, and its memory goes back to the system when it is destroyed.
    int const stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    auto pixels = std::make_unique<PixelMemory>(static_cast<size_t>(stride) * height);
    if (!pixels->data)
        throw std::runtime_error(
            "Could not allocate a surface of " + std::to_string(width) + "x" + std::to_string(height));
    m_surface = cairo_image_surface_create_for_data(pixels->data, CAIRO_FORMAT_ARGB32, width, height, stride);
    // The pixels go with the Cairo surface, which may outlive this object in a pattern that still draws it.
    static cairo_user_data_key_t pixelsKey;
    if (cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS
        || cairo_surface_set_user_data(m_surface, &pixelsKey, pixels.get(), PixelMemory::destroy)
            != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(m_surface);
        throw std::runtime_error(
            "Could not allocate a surface of " + std::to_string(width) + "x" + std::to_string(height));
    }
    pixels.release(); // now the Cairo surface's
}

Surface::Surface(std::uint32_t* pixels, int width, int height, Borrowed contents)
    : m_clear(contents == Borrowed::transparent)
    , m_width(width)
    , m_height(height)
{
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767)
        throw std::invalid_argument("Bad surface size " + std::to_string(width) + "x" + std::to_string(height));
    m_surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(pixels), CAIRO_FORMAT_ARGB32, width, height, width * 4);
    if (cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(m_surface);
        throw std::runtime_error(
            "Could not draw into pixels of " + std::to_string(width) + "x" + std::to_string(height));
    }
}

Surface::~Surface() { cairo_surface_destroy(m_surface); }

int Surface::stride() const { return cairo_image_surface_get_stride(m_surface); }

void Surface::applyPendingClear() const
{
    if (!m_pendingClear)
        return;
    m_pendingClear = false;
    // Through Cairo, so that it knows the surface is clear, as it knows of a new one: its first drawing then
    // takes the same path, and gives the same pixels, on both.
    cairo_t* cr = cairo_create(m_surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_destroy(cr);
}

void Surface::prepareForDrawing()
{
    applyPendingClear();
    m_clear = false;
    // Cairo draws the first shape on a surface it knows to be clear by another path than the rest, which can round
    // edge pixels apart by one. Forgetting that the surface is clear gives every drawing the same path, so a raster
    // built in any order or by regions matches one drawn straight.
    cairo_surface_mark_dirty_rectangle(m_surface, 0, 0, 0, 0);
}

uint8_t* Surface::data()
{
    // Whoever writes through the pointer may draw anything.
    prepareForDrawing();
    cairo_surface_flush(m_surface);
    return cairo_image_surface_get_data(m_surface);
}

uint8_t const* Surface::data() const
{
    applyPendingClear();
    cairo_surface_flush(m_surface);
    return cairo_image_surface_get_data(m_surface);
}

void Surface::copyFrom(Surface const& other)
{
    if (other.m_width != m_width || other.m_height != m_height)
        throw std::invalid_argument("Surface sizes differ");
    m_pendingClear = false;
    m_clear = other.m_clear;
    uint8_t const* src = other.data();
    cairo_surface_flush(m_surface);
    uint8_t* dst = cairo_image_surface_get_data(m_surface);
    if (stride() == other.stride()) {
        std::memcpy(dst, src, static_cast<size_t>(stride()) * m_height);
    } else {
        for (int y = 0; y < m_height; ++y)
            std::memcpy(dst + static_cast<size_t>(stride()) * y, src + static_cast<size_t>(other.stride()) * y,
                static_cast<size_t>(m_width) * 4);
    }
    cairo_surface_mark_dirty(m_surface);
}

void Surface::writePixels(Surface const& patch, int x, int y)
{
    if (x < 0 || y < 0 || x + patch.m_width > m_width || y + patch.m_height > m_height)
        throw std::invalid_argument("Patch does not lie inside the surface");
    prepareForDrawing();
    uint8_t const* src = patch.data();
    cairo_surface_flush(m_surface);
    uint8_t* dst = cairo_image_surface_get_data(m_surface);
    for (int row = 0; row < patch.m_height; ++row)
        std::memcpy(dst + static_cast<size_t>(stride()) * (y + row) + static_cast<size_t>(x) * 4,
            src + static_cast<size_t>(patch.stride()) * row, static_cast<size_t>(patch.m_width) * 4);
    cairo_surface_mark_dirty(m_surface);
}

void Surface::copyPixels(Surface const& other, int x, int y, int width, int height)
{
    if (other.m_width != m_width || other.m_height != m_height)
        throw std::invalid_argument("Surface sizes differ");
    if (x < 0 || y < 0 || width < 0 || height < 0 || x + width > m_width || y + height > m_height)
        throw std::invalid_argument("Rectangle does not lie inside the surface");
    prepareForDrawing();
    uint8_t const* src = other.data();
    cairo_surface_flush(m_surface);
    uint8_t* dst = cairo_image_surface_get_data(m_surface);
    for (int row = y; row < y + height; ++row)
        std::memcpy(dst + static_cast<size_t>(stride()) * row + static_cast<size_t>(x) * 4,
            src + static_cast<size_t>(other.stride()) * row + static_cast<size_t>(x) * 4,
            static_cast<size_t>(width) * 4);
    cairo_surface_mark_dirty(m_surface);
}

void Surface::clear(Color color)
{
    if (color.value == 0) {
        m_pendingClear = true;
        m_clear = true;
        return;
    }
    m_pendingClear = false;
    m_clear = false;
    cairo_t* cr = cairo_create(m_surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    setSourceColor(cr, color);
    cairo_paint(cr);
    cairo_destroy(cr);
}

Color Surface::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return Color(0);
    uint32_t word;
    std::memcpy(&word, data() + static_cast<size_t>(stride()) * y + x * 4, 4);
    uint32_t a = word >> 24;
    if (a == 0)
        return Color(0);
    auto channel = [&](int shift) { return (((word >> shift) & 0xFF) * 255 + a / 2) / a; };
    return Color((a << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0));
}

std::shared_ptr<Image> Surface::toImage() const
{
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, m_width, m_height);
    cairo_surface_flush(copy);
    uint8_t const* src = data();
    uint8_t* dst = cairo_image_surface_get_data(copy);
    int srcStride = stride(), dstStride = cairo_image_surface_get_stride(copy);
    for (int y = 0; y < m_height; ++y)
        std::memcpy(dst + static_cast<size_t>(dstStride) * y, src + static_cast<size_t>(srcStride) * y,
            static_cast<size_t>(m_width) * 4);
    cairo_surface_mark_dirty(copy);
    return std::shared_ptr<Image>(new Image(copy));
}

} // namespace inkvane
