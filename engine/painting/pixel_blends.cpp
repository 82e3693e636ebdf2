#include "engine/painting/pixel_blends.hpp"

#include "engine/painting/cairo_handles.hpp"
#include "engine/painting/canvas.hpp"

#include <cairo.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace inkvane {

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
#define INKVANE_AVX2_BLENDS 1
// The blends below eight pixels at a time where the processor has AVX2, with the same operations lane for lane as
// their four-pixel forms (every 128-bit half of a 256-bit operation is one of those): the same bytes. Each returns
// how many of the row's pixels it did.
bool hasAvx2()
{
    static bool const has = __builtin_cpu_supports("avx2");
    return has;
}

// Each 16-bit lane x·f/255, rounded by what `half` adds.
__attribute__((target("avx2"))) inline __m256i timesAvx2(__m256i x, __m256i f, __m256i half, __m256i spread)
{
    return _mm256_mulhi_epu16(_mm256_adds_epu16(_mm256_mullo_epi16(x, f), half), spread);
}

__attribute__((target("avx2"))) int blendOpaqueRowAvx2(uint8_t const* cover, uint32_t* line, int count, uint32_t colour)
{
    const __m256i zero = _mm256_setzero_si256(), half = _mm256_set1_epi16(0x7F), spread = _mm256_set1_epi16(0x101);
    const __m256i full = _mm256_set1_epi16(0xFF), solid = _mm256_set1_epi32(static_cast<int>(colour));
    const __m256i colourPair = _mm256_unpacklo_epi8(solid, zero);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t eight;
        std::memcpy(&eight, cover + i, 8);
        if (eight == 0)
            continue;
        auto* to = reinterpret_cast<__m256i*>(line + i);
        if (eight == ~uint64_t {0}) {
            _mm256_storeu_si256(to, solid);
            continue;
        }
        const __m128i pairs = _mm_unpacklo_epi8(
            _mm_cvtsi64_si128(static_cast<long long>(eight)), _mm_cvtsi64_si128(static_cast<long long>(eight)));
        const __m256i a = _mm256_set_m128i(_mm_unpackhi_epi16(pairs, pairs), _mm_unpacklo_epi16(pairs, pairs));
        const __m256i aLow = _mm256_unpacklo_epi8(a, zero), aHigh = _mm256_unpackhi_epi8(a, zero);
        const __m256i d = _mm256_loadu_si256(to);
        const __m256i low = _mm256_add_epi16(timesAvx2(colourPair, aLow, half, spread),
            timesAvx2(_mm256_unpacklo_epi8(d, zero), _mm256_xor_si256(aLow, full), half, spread));
        const __m256i high = _mm256_add_epi16(timesAvx2(colourPair, aHigh, half, spread),
            timesAvx2(_mm256_unpackhi_epi8(d, zero), _mm256_xor_si256(aHigh, full), half, spread));
        _mm256_storeu_si256(to, _mm256_packus_epi16(low, high));
    }
    return i;
}

__attribute__((target("avx2"))) int blendOverRowAvx2(uint32_t const* from, uint32_t* line, int count)
{
    const __m256i zero = _mm256_setzero_si256(), half = _mm256_set1_epi16(0x80), spread = _mm256_set1_epi16(0x101);
    const __m256i full = _mm256_set1_epi16(0xFF);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(from + i));
        if (_mm256_testz_si256(s, s))
            continue;
        auto* to = reinterpret_cast<__m256i*>(line + i);
        const __m256i d = _mm256_loadu_si256(to);
        const __m256i sLow = _mm256_unpacklo_epi8(s, zero), sHigh = _mm256_unpackhi_epi8(s, zero);
        const __m256i aLow = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sLow, 0xFF), 0xFF);
        const __m256i aHigh = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sHigh, 0xFF), 0xFF);
        const __m256i low = timesAvx2(_mm256_unpacklo_epi8(d, zero), _mm256_xor_si256(aLow, full), half, spread);
        const __m256i high = timesAvx2(_mm256_unpackhi_epi8(d, zero), _mm256_xor_si256(aHigh, full), half, spread);
        _mm256_storeu_si256(to, _mm256_adds_epu8(_mm256_packus_epi16(low, high), s));
    }
    return i;
}
#endif

// Blends a source image placed at (x, y) onto the part of an ARGB32 target that it covers (within `within`, where
// given), a row at a time: blendRow(the source's bytes at the first covered column, the target's row, first column,
// end column).
template <typename BlendRow>
void blendPlaced(cairo_surface_t* source, cairo_surface_t* target, int x, int y, int bytesPerPixel, BlendRow&& blendRow,
    std::optional<PixelRect> within = std::nullopt)
{
    int const width = cairo_image_surface_get_width(target), height = cairo_image_surface_get_height(target);
    PixelRect const box = within.value_or(PixelRect::fromXYWH(0, 0, width, height));
    int const x0 = std::max({x, box.left(), 0}),
              x1 = std::min({x + cairo_image_surface_get_width(source), box.right(), width});
    int const y0 = std::max({y, box.top(), 0}),
              y1 = std::min({y + cairo_image_surface_get_height(source), box.bottom(), height});
    if (x0 >= x1 || y0 >= y1)
        return;
    cairo_surface_flush(target);
    auto* pixels = cairo_image_surface_get_data(target);
    int const stride = cairo_image_surface_get_stride(target);
    uint8_t const* from = cairo_image_surface_get_data(source);
    int const sourceStride = cairo_image_surface_get_stride(source);
    for (int row = y0; row < y1; ++row)
        blendRow(from + static_cast<size_t>(row - y) * sourceStride + static_cast<size_t>(x0 - x) * bytesPerPixel,
            reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(row) * stride), x0, x1);
    cairo_surface_mark_dirty_rectangle(target, x0, y0, x1 - x0, y1 - y0);
}

} // namespace

void blendOpaqueRow(uint8_t const* cover, uint32_t* line, int x0, int x1, uint32_t colour)
{
    // Two channels at once, 16 bits apart: neither a product nor a sum of two spills into the other.
    auto times = [](uint32_t pair, uint32_t a) {
        const uint32_t t = (pair & 0x00FF00FF) * a + 0x007F007F;
        return ((t + ((t >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
    };
    int col = x0;
#ifdef INKVANE_AVX2_BLENDS
    if (hasAvx2()) {
        int const done = blendOpaqueRowAvx2(cover, line + col, x1 - col, colour);
        col += done;
        cover += done;
    }
#endif
#ifdef __SSE2__
    // Four pixels at once, alike.
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(0x7F), spread = _mm_set1_epi16(0x101);
    const __m128i full = _mm_set1_epi16(0xFF), solid = _mm_set1_epi32(static_cast<int>(colour));
    const __m128i colourPair = _mm_unpacklo_epi8(solid, zero);
    // Each 16-bit lane x·f/255 rounded as above: (t + (t >> 8)) >> 8 is (t · 257) >> 16 for any 16-bit t.
    auto timesLanes
        = [&](__m128i x, __m128i f) { return _mm_mulhi_epu16(_mm_adds_epu16(_mm_mullo_epi16(x, f), half), spread); };
    for (; col + 4 <= x1; col += 4, cover += 4) {
        uint32_t four;
        std::memcpy(&four, cover, 4);
        if (four == 0)
            continue;
        auto* to = reinterpret_cast<__m128i*>(line + col);
        if (four == 0xFFFFFFFF) {
            _mm_storeu_si128(to, solid);
            continue;
        }
        __m128i a = _mm_cvtsi32_si128(static_cast<int>(four));
        a = _mm_unpacklo_epi8(a, a);
        a = _mm_unpacklo_epi16(a, a);
        const __m128i aLow = _mm_unpacklo_epi8(a, zero), aHigh = _mm_unpackhi_epi8(a, zero);
        const __m128i d = _mm_loadu_si128(to);
        const __m128i low = _mm_add_epi16(
            timesLanes(colourPair, aLow), timesLanes(_mm_unpacklo_epi8(d, zero), _mm_xor_si128(aLow, full)));
        const __m128i high = _mm_add_epi16(
            timesLanes(colourPair, aHigh), timesLanes(_mm_unpackhi_epi8(d, zero), _mm_xor_si128(aHigh, full)));
        _mm_storeu_si128(to, _mm_packus_epi16(low, high));
    }
#endif
    for (; col < x1; ++col, ++cover) {
        // Most of a ring's or a line's box is not covered: skip it eight pixels at a time.
        uint64_t eight;
        while (col + 8 <= x1 && (std::memcpy(&eight, cover, 8), eight == 0)) {
            col += 8;
            cover += 8;
        }
        if (col == x1)
            break;
        const uint32_t a = *cover;
        if (a == 0)
            continue;
        if (a == 255) {
            line[col] = colour;
            continue;
        }
        const uint32_t d = line[col];
        line[col] = (times(colour, a) + times(d, 255 - a)) | (times(colour >> 8, a) + times(d >> 8, 255 - a)) << 8;
    }
}

void blendOpaque(cairo_surface_t* coverage, cairo_surface_t* target, int x, int y, uint32_t colour)
{
    blendPlaced(coverage, target, x, y, 1,
        [&](uint8_t const* cover, uint32_t* line, int x0, int x1) { blendOpaqueRow(cover, line, x0, x1, colour); });
}

void blendOverRow(uint32_t const* from, uint32_t* line, int x0, int x1)
{
    // Two channels at once, 16 bits apart: d·f/255 rounded, plus s, each saturated at 255.
    auto blendPair = [](uint32_t d, uint32_t f, uint32_t s) {
        uint32_t t = (d & 0x00FF00FF) * f + 0x00800080;
        t = ((t + ((t >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
        t += s & 0x00FF00FF;
        t |= 0x01000100 - ((t >> 8) & 0x00FF00FF);
        return t & 0x00FF00FF;
    };
    // The pixel over column col is from[col - x0].
    int col = x0;
#ifdef INKVANE_AVX2_BLENDS
    if (hasAvx2())
        col += blendOverRowAvx2(from + (col - x0), line + col, x1 - col);
#endif
#ifdef __SSE2__
    // Four pixels at once, with the same products, roundings and saturation; none of them transparent skips them.
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(0x80), spread = _mm_set1_epi16(0x101);
    const __m128i full = _mm_set1_epi16(0xFF);
    auto timesInverseAlpha = [&](__m128i d, __m128i s) {
        const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
        return _mm_mulhi_epu16(_mm_adds_epu16(_mm_mullo_epi16(d, _mm_xor_si128(alpha, full)), half), spread);
    };
    for (; col + 4 <= x1; col += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<__m128i const*>(from + (col - x0)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xFFFF)
            continue;
        auto* to = reinterpret_cast<__m128i*>(line + col);
        const __m128i d = _mm_loadu_si128(to);
        const __m128i low = timesInverseAlpha(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(s, zero));
        const __m128i high = timesInverseAlpha(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(s, zero));
        _mm_storeu_si128(to, _mm_adds_epu8(_mm_packus_epi16(low, high), s));
    }
#endif
    for (; col < x1; ++col) {
        const uint32_t s = from[col - x0];
        if (s == 0)
            continue;
        const uint32_t f = 255 - (s >> 24);
        if (f == 0) {
            line[col] = s;
            continue;
        }
        const uint32_t d = line[col];
        line[col] = blendPair(d, f, s) | blendPair(d >> 8, f, s >> 8) << 8;
    }
}

void blendOver(cairo_surface_t* layer, cairo_surface_t* target, int x, int y, std::optional<PixelRect> within)
{
    blendPlaced(
        layer, target, x, y, 4,
        [](uint8_t const* source, uint32_t* line, int x0, int x1) {
            blendOverRow(reinterpret_cast<const uint32_t*>(source), line, x0, x1);
        },
        within);
}

uint32_t pixelOf(Color color)
{
    thread_local Color last {0};
    thread_local uint32_t lastPixel = 0;
    if (color == last)
        return lastPixel;
    uint32_t pixel = 0;
    {
        const CairoSurface one(cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(&pixel), CAIRO_FORMAT_ARGB32, 1, 1, 4));
        {
            const CairoContext cr(cairo_create(one.get()));
            cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
            setSourceColor(cr.get(), color);
            cairo_paint(cr.get());
        }
        cairo_surface_finish(one.get());
    }
    last = color;
    lastPixel = pixel;
    return pixel;
}

void blendThroughRow(uint8_t const* cover, uint32_t* line, int x0, int x1, uint32_t pixel)
{
    thread_local std::vector<uint32_t> row;
    row.resize(static_cast<size_t>(x1 - x0));
    for (int i = 0; i < x1 - x0; ++i) {
        const uint32_t a = cover[i];
        // Two channels at once, 16 bits apart, each c·a/255 rounded to nearest.
        auto times = [a](uint32_t pair) {
            const uint32_t t = (pair & 0x00FF00FF) * a + 0x00800080;
            return ((t + ((t >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
        };
        row[static_cast<size_t>(i)] = a == 0 ? 0u : a == 255 ? pixel : times(pixel) | times(pixel >> 8) << 8;
    }
    blendOverRow(row.data(), line, x0, x1);
}

void blendThrough(cairo_surface_t* coverage, cairo_surface_t* target, int x, int y, uint32_t pixel)
{
    blendPlaced(coverage, target, x, y, 1,
        [&](uint8_t const* cover, uint32_t* line, int x0, int x1) { blendThroughRow(cover, line, x0, x1, pixel); });
}

namespace {

// Blends one kept shape as blendRecordedShapes does.
void blendRecordedShape(CoverageRecord const& record, size_t shape, cairo_surface_t* target, int dx, int dy,
    std::vector<PixelRect> const& within)
{
    auto* pixels = cairo_image_surface_get_data(target);
    int const stride = cairo_image_surface_get_stride(target);
    const Color color = record.color(shape);
    bool const opaque = color.alpha() == 255;
    const uint32_t pixel = opaque ? color.value : pixelOf(color);
    // A stretch of one coverage is blended from a row of it.
    thread_local std::array<uint8_t, 256> sameKept {};
    std::array<uint8_t, 256>& same = sameKept;
    record.forEachRun(shape, within, [&](int y, CoverageRecord::Run const& run) {
        auto* line = reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(y - dy) * stride) - dx;
        auto blend = [&](const uint8_t* cover, int x0, int x1) {
            if (opaque)
                blendOpaqueRow(cover, line, x0, x1, pixel);
            else
                blendThroughRow(cover, line, x0, x1, pixel);
        };
        if (run.cover) {
            blend(run.cover, run.x, run.x + run.count);
            return;
        }
        if (opaque && run.value == 255) {
            std::fill_n(line + run.x, run.count, pixel);
            return;
        }
        same.fill(run.value);
        for (int x = run.x; x < run.x + run.count; x += static_cast<int>(same.size()))
            blend(same.data(), x, std::min(x + static_cast<int>(same.size()), run.x + run.count));
    });
}

} // namespace

void blendRecordedShapes(CoverageRecord const& record, size_t from, size_t to, cairo_surface_t* target, int dx, int dy,
    std::vector<PixelRect> const& within, PixelRect const& all)
{
    for (size_t i = from; i < to; ++i)
        if (record.box(i).intersects(all))
            blendRecordedShape(record, i, target, dx, dy, within);
}

} // namespace inkvane
