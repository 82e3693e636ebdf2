#include "platform/coregraphics/bitmap_context.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace inkvane::coregraphics {

namespace {

constexpr std::uint64_t kAlphas = 0xFF000000FF000000ull;

std::uint32_t over(std::uint32_t s, std::uint32_t d)
{
    std::uint32_t const inverse = 255 - (s >> 24);
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        std::uint32_t const channel = ((s >> shift) & 0xFF) + (((d >> shift) & 0xFF) * inverse + 127) / 255;
        out |= std::min(channel, 255u) << shift;
    }
    return out;
}

bool opaque(std::uint8_t const* src, std::size_t n)
{
    std::uint64_t all = ~0ull;
    for (std::size_t i = 0; i + 2 <= n; i += 2) {
        std::uint64_t pair;
        std::memcpy(&pair, src + i * 4, 8);
        all &= pair;
    }
    return (all & kAlphas) == kAlphas && (n % 2 == 0 || src[n * 4 - 1] == 0xFF);
}

// Source-over of n pixels. An opaque row is copied; otherwise pairs that are wholly opaque are copied and wholly
// clear ones skipped, so an opaque image costs what a copy costs.
void overRow(std::uint8_t* dst, std::uint8_t const* src, std::size_t n)
{
    if (opaque(src, n)) {
        std::memcpy(dst, src, n * 4);
        return;
    }
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        std::uint64_t pair;
        std::memcpy(&pair, src + i * 4, 8);
        if ((pair & kAlphas) == kAlphas) {
            std::memcpy(dst + i * 4, &pair, 8);
        } else if (pair != 0) {
            for (std::size_t k = i; k < i + 2; ++k) {
                std::uint32_t s, d;
                std::memcpy(&s, src + k * 4, 4);
                std::memcpy(&d, dst + k * 4, 4);
                d = over(s, d);
                std::memcpy(dst + k * 4, &d, 4);
            }
        }
    }
    for (; i < n; ++i) {
        std::uint32_t s, d;
        std::memcpy(&s, src + i * 4, 4);
        std::memcpy(&d, dst + i * 4, 4);
        d = over(s, d);
        std::memcpy(dst + i * 4, &d, 4);
    }
}

} // namespace

std::unique_ptr<BitmapContext> BitmapContext::create(void* data, std::size_t width, std::size_t height,
    std::size_t bitsPerComponent, std::size_t bytesPerRow, ColorSpace, std::uint32_t bitmapInfo)
{
    if (!data || width == 0 || height == 0 || bitsPerComponent != 8
        || bitmapInfo != (kImageAlphaPremultipliedFirst | kBitmapByteOrder32Little)
        || width > std::numeric_limits<std::size_t>::max() / 4 || bytesPerRow < width * 4)
        return nullptr;
    return std::unique_ptr<BitmapContext>(
        new BitmapContext(static_cast<std::uint8_t*>(data), width, height, bytesPerRow));
}

void BitmapContext::drawImage(appkit::Rect rect, Image const& image)
{
    // The image's top-left pixel lands at rect's top-left corner; rows count from the top, the origin is bottom-left.
    auto const left = static_cast<long long>(std::lround(rect.x));
    auto const top = static_cast<long long>(m_height) - static_cast<long long>(std::lround(rect.y)) - image.height();
    long long const x0 = std::max(0LL, left),
                    x1 = std::min<long long>(static_cast<long long>(m_width), left + image.width());
    long long const y0 = std::max(0LL, top),
                    y1 = std::min<long long>(static_cast<long long>(m_height), top + image.height());
    for (long long y = y0; y < y1 && x0 < x1; ++y) {
        std::uint8_t const* row = image.data() + static_cast<std::size_t>(y - top) * image.bytesPerRow();
        overRow(m_data + static_cast<std::size_t>(y) * m_bytesPerRow + static_cast<std::size_t>(x0) * 4,
            row + static_cast<std::size_t>(x0 - left) * 4, static_cast<std::size_t>(x1 - x0));
    }
}

} // namespace inkvane::coregraphics
