#include "engine/painting/png_rows.hpp"

#include <cstdlib>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace inkvane::png {

namespace {

std::uint8_t unpremultiply(std::uint8_t c, std::uint8_t a)
{
    return a == 0 ? 0 : static_cast<std::uint8_t>((c * 255 + a / 2) / a);
}

void convertPixel(std::uint8_t const* in, std::uint8_t* out)
{
    std::uint8_t const a = in[3];
    out[0] = unpremultiply(in[2], a);
    out[1] = unpremultiply(in[1], a);
    out[2] = unpremultiply(in[0], a);
    out[3] = a;
}

std::uint8_t paethOf(int a, int b, int c)
{
    int const p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// The filters from byte `from` on; the bytes before it are the scalar forms' work.
void filterTail(
    Filter f, std::uint8_t const* row, std::uint8_t const* above, std::size_t from, std::size_t n, std::uint8_t* out)
{
    for (std::size_t i = from; i < n; ++i) {
        // Every filter reads the pixel to the left from the second pixel on (bpp 4).
        int const left = i >= 4 ? row[i - 4] : 0, upLeft = i >= 4 ? above[i - 4] : 0;
        switch (f) {
        case none: out[i] = row[i]; break;
        case sub: out[i] = static_cast<std::uint8_t>(row[i] - left); break;
        case up: out[i] = static_cast<std::uint8_t>(row[i] - above[i]); break;
        case average: out[i] = static_cast<std::uint8_t>(row[i] - ((left + above[i]) >> 1)); break;
        case paeth: out[i] = static_cast<std::uint8_t>(row[i] - paethOf(left, above[i], upLeft)); break;
        }
    }
}

#ifdef __SSE2__

__m128i load(std::uint8_t const* p) { return _mm_loadu_si128(reinterpret_cast<__m128i const*>(p)); }
void store(std::uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

__m128i abs16(__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x)); }

// The Paeth predictor of eight 16-bit lanes.
__m128i paeth8(__m128i a, __m128i b, __m128i c)
{
    __m128i const bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
    __m128i const pa = abs16(bc), pb = abs16(ac), pc = abs16(_mm_add_epi16(bc, ac));
    __m128i const notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    __m128i const notB = _mm_cmpgt_epi16(pb, pc);
    __m128i const bOrC = _mm_or_si128(_mm_and_si128(notB, c), _mm_andnot_si128(notB, b));
    return _mm_or_si128(_mm_and_si128(notA, bOrC), _mm_andnot_si128(notA, a));
}

__m128i paeth16(__m128i a, __m128i b, __m128i c)
{
    __m128i const z = _mm_setzero_si128();
    __m128i const low = paeth8(_mm_unpacklo_epi8(a, z), _mm_unpacklo_epi8(b, z), _mm_unpacklo_epi8(c, z));
    __m128i const high = paeth8(_mm_unpackhi_epi8(a, z), _mm_unpackhi_epi8(b, z), _mm_unpackhi_epi8(c, z));
    return _mm_packus_epi16(low, high);
}

// The rounded-down mean of two bytes (the SSE2 mean rounds up).
__m128i floorMean(__m128i a, __m128i b)
{
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

// Filters bytes 4 onwards in steps of 16; returns where the scalar tail starts.
std::size_t filterVector(Filter f, std::uint8_t const* row, std::uint8_t const* above, std::size_t n, std::uint8_t* out)
{
    std::size_t i = 4;
    for (; i + 16 <= n; i += 16) {
        __m128i const x = load(row + i), b = load(above + i);
        __m128i pred;
        switch (f) {
        case sub: pred = load(row + i - 4); break;
        case up: pred = b; break;
        case average: pred = floorMean(load(row + i - 4), b); break;
        case paeth: pred = paeth16(load(row + i - 4), b, load(above + i - 4)); break;
        default: pred = _mm_setzero_si128(); break;
        }
        store(out + i, _mm_sub_epi8(x, pred));
    }
    return i;
}

#endif

} // namespace

void convertRowScalar(std::uint8_t const* premultiplied, int width, std::uint8_t* rgba)
{
    for (int x = 0; x < width; ++x)
        convertPixel(premultiplied + std::size_t(x) * 4, rgba + std::size_t(x) * 4);
}

void convertRow(std::uint8_t const* premultiplied, int width, std::uint8_t* rgba)
{
    int x = 0;
#ifdef __SSE2__
    // Opaque pixels (a desktop is all opaque) only trade red and blue; a block with any other alpha takes the scalar
    // way, pixel by pixel.
    __m128i const alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    __m128i const greenAlpha = _mm_set1_epi32(static_cast<int>(0xFF00FF00u)), low = _mm_set1_epi32(0xFF);
    for (; x + 4 <= width; x += 4) {
        std::uint8_t const* in = premultiplied + std::size_t(x) * 4;
        __m128i const p = load(in);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(p, alpha), alpha)) != 0xFFFF) {
            convertRowScalar(in, 4, rgba + std::size_t(x) * 4);
            continue;
        }
        __m128i const swapped = _mm_or_si128(_mm_and_si128(p, greenAlpha),
            _mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 16), low), _mm_slli_epi32(_mm_and_si128(p, low), 16)));
        store(rgba + std::size_t(x) * 4, swapped);
    }
#endif
    convertRowScalar(premultiplied + std::size_t(x) * 4, width - x, rgba + std::size_t(x) * 4);
}

void filterRowScalar(Filter f, std::uint8_t const* row, std::uint8_t const* above, std::size_t n, std::uint8_t* out)
{
    filterTail(f, row, above, 0, n, out);
}

void filterRow(Filter f, std::uint8_t const* row, std::uint8_t const* above, std::size_t n, std::uint8_t* out)
{
    if (f == none) {
        std::memcpy(out, row, n);
        return;
    }
    std::size_t done = 0;
#ifdef __SSE2__
    if (n >= 4) {
        filterTail(f, row, above, 0, 4, out);
        done = filterVector(f, row, above, n, out);
    }
#endif
    filterTail(f, row, above, done, n, out);
}

} // namespace inkvane::png
