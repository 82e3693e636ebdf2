#include "platform/coregraphics/bitmap_context.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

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
    // Destination pixels covered by rect, with the bottom-left origin turned into rows from the top.
    double const left = std::max(0.0, std::round(rect.x));
    double const right = std::min(static_cast<double>(m_width), std::round(rect.maxX()));
    double const top = std::max(0.0, std::round(static_cast<double>(m_height) - rect.maxY()));
    double const bottom = std::min(static_cast<double>(m_height), std::round(static_cast<double>(m_height) - rect.y));
    if (right <= left || bottom <= top || rect.width <= 0 || rect.height <= 0 || image.width() <= 0)
        return;
    auto const x0 = static_cast<std::size_t>(left);
    auto const x1 = static_cast<std::size_t>(right);
    double const originY = static_cast<double>(m_height) - rect.maxY();
    bool const unscaled = rect.width == image.width() && rect.height == image.height() && rect.x == std::round(rect.x)
        && rect.y == std::round(rect.y);
    std::vector<std::uint8_t> scaled;
    for (auto y = static_cast<std::size_t>(top); y < static_cast<std::size_t>(bottom); ++y) {
        auto const sy
            = std::clamp(static_cast<int>((static_cast<double>(y) + 0.5 - originY) * image.height() / rect.height), 0,
                image.height() - 1);
        std::uint8_t const* row = image.data() + static_cast<std::size_t>(sy) * image.bytesPerRow();
        std::uint8_t* out = m_data + y * m_bytesPerRow + x0 * 4;
        if (unscaled) {
            overRow(out, row + (x0 - static_cast<std::size_t>(rect.x)) * 4, x1 - x0);
            continue;
        }
        scaled.resize((x1 - x0) * 4);
        for (std::size_t x = x0; x < x1; ++x) {
            auto const sx
                = std::clamp(static_cast<int>((static_cast<double>(x) + 0.5 - rect.x) * image.width() / rect.width), 0,
                    image.width() - 1);
            std::memcpy(scaled.data() + (x - x0) * 4, row + static_cast<std::size_t>(sx) * 4, 4);
        }
        overRow(out, scaled.data(), x1 - x0);
    }
}

} // namespace inkvane::coregraphics
