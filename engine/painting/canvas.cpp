#include "engine/painting/canvas.hpp"

#include "engine/painting/coverage_record.hpp"
#include "engine/painting/image.hpp"
#include "engine/painting/surface.hpp"

#include <cairo.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

namespace inkvane {

namespace {

Rect deviceBox(const cairo_matrix_t& m, const Rect& r);

void applyStroke(cairo_t* cr, const Paint& paint)
{
    cairo_set_line_width(cr, paint.strokeWidth);
    if (paint.strokeWidth <= 0) {
        // A zero width draws a one-pixel hairline.
        double x = 1, y = 0;
        cairo_device_to_user_distance(cr, &x, &y);
        cairo_set_line_width(cr, std::hypot(x, y));
    }
    static constexpr cairo_line_cap_t caps[] = { CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE };
    static constexpr cairo_line_join_t joins[] = { CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND,
        CAIRO_LINE_JOIN_BEVEL };
    cairo_set_line_cap(cr, caps[static_cast<int>(paint.strokeCap)]);
    cairo_set_line_join(cr, joins[static_cast<int>(paint.strokeJoin)]);
    cairo_set_miter_limit(cr, paint.strokeMiterLimit);
}

// Strokes or fills the current path as the paint's style says (the source is set).
void strokeOrFill(cairo_t* cr, const Paint& paint)
{
    if (paint.style == PaintingStyle::stroke) {
        applyStroke(cr, paint);
        cairo_stroke(cr);
    } else {
        cairo_fill(cr);
    }
}

// The box in device space around a rectangle in user space.
Rect deviceBox(cairo_t* cr, const Rect& r)
{
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    return deviceBox(m, r);
}

Rect deviceBox(const cairo_matrix_t& m, const Rect& r)
{
    double xs[4] = { r.left, r.right, r.right, r.left };
    double ys[4] = { r.top, r.top, r.bottom, r.bottom };
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (int i = 0; i < 4; ++i) {
        cairo_matrix_transform_point(&m, &xs[i], &ys[i]);
        x0 = std::min(x0, xs[i]);
        y0 = std::min(y0, ys[i]);
        x1 = std::max(x1, xs[i]);
        y1 = std::max(y1, ys[i]);
    }
    return Rect::fromLTRB(x0, y0, x1, y1);
}

// One pass of a Gaussian blur along rows (step 4) or columns (step = stride) over premultiplied ARGB32 bytes.
// Transparent pixels add nothing to a sum, so only the span of a line between its first and last visible pixel is
// summed (the sums come out the same), and a line without any is left as it is.
void blurPass(uint8_t* data, int count, int lines, int step, int lineStep, const std::vector<float>& kernel)
{
    int radius = static_cast<int>(kernel.size() / 2);
    std::vector<float> line(static_cast<size_t>(count) * 4);
    for (int l = 0; l < lines; ++l) {
        uint8_t* base = data + static_cast<size_t>(lineStep) * l;
        int first = count, last = -1;
        for (int i = 0; i < count; ++i) {
            uint32_t word;
            std::memcpy(&word, base + static_cast<size_t>(step) * i, 4);
            if (word != 0) {
                first = std::min(first, i);
                last = i;
            }
            for (int c = 0; c < 4; ++c)
                line[i * 4 + c] = base[static_cast<size_t>(step) * i + c];
        }
        if (last < 0)
            continue;
        for (int i = std::max(0, first - radius); i <= std::min(count - 1, last + radius); ++i) {
            float acc[4] = { 0, 0, 0, 0 };
            int from = std::max(first, i - radius), to = std::min(last, i + radius);
            for (int j = from; j <= to; ++j) {
                float w = kernel[j - i + radius];
                for (int c = 0; c < 4; ++c)
                    acc[c] += w * line[j * 4 + c];
            }
            for (int c = 0; c < 4; ++c)
                base[static_cast<size_t>(step) * i + c] = static_cast<uint8_t>(std::clamp(acc[c] + 0.5f, 0.f, 255.f));
        }
    }
}

using SurfaceRef = std::shared_ptr<cairo_surface_t>;

SurfaceRef imageSurface(int width, int height, cairo_format_t format = CAIRO_FORMAT_ARGB32)
{
    return SurfaceRef(cairo_image_surface_create(format, width, height), cairo_surface_destroy);
}

// Blurred layers and coverage masks lately made: the drawn cursor draws the same few small shapes again at every
// pointer move. A layer is found by the inputs that alone decide its pixels where the drawing has them, or else by
// the pixels drawn into it before the blur. Only small layers are kept; the least recently used go first.
class BlurredLayers {
public:
    static constexpr size_t kLargestKept = 512 * 1024;
    static BlurredLayers& forThisThread()
    {
        thread_local BlurredLayers layers;
        return layers;
    }
    SurfaceRef find(const std::vector<double>& inputs)
    {
        const size_t key = hashOf(inputs);
        return found(std::find_if(m_entries.begin(), m_entries.end(),
            [&](const Entry& e) { return e.key == key && e.drawn.empty() && e.inputs == inputs; }));
    }
    // The blur of what is drawn in the layer, when that was blurred lately with the same sigma.
    SurfaceRef find(cairo_surface_t* layer, double sigma)
    {
        const std::vector<double> inputs = dimensionsOf(layer, sigma);
        const size_t key = hashOf(inputs);
        const size_t size = bytes(layer);
        return found(std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
            return e.key == key && e.drawn.size() == size && e.inputs == inputs
                && std::memcmp(e.drawn.data(), pixels(layer), size) == 0;
        }));
    }
    static std::vector<uint8_t> drawn(cairo_surface_t* layer)
    {
        const size_t size = bytes(layer);
        if (size > kLargestComparedKept)
            return {};
        return std::vector<uint8_t>(pixels(layer), pixels(layer) + size);
    }
    void keep(std::vector<double> inputs, SurfaceRef blurred) { keep(std::move(inputs), {}, std::move(blurred)); }
    void keep(double sigma, std::vector<uint8_t> drawn, SurfaceRef blurred)
    {
        if (drawn.empty())
            return;
        std::vector<double> dimensions = dimensionsOf(blurred.get(), sigma);
        keep(std::move(dimensions), std::move(drawn), std::move(blurred));
    }

private:
    static constexpr size_t kEntries = 32;
    static constexpr size_t kBytesKept = 4 * 1024 * 1024;
    // A layer found by its inputs (up to kLargestKept) costs nothing to find: the cursor's at a device pixel ratio of
    // 3 is kept (the badge's glow is some 270 pixels square there). One found by its drawn pixels is compared byte
    // for byte.
    static constexpr size_t kLargestComparedKept = 64 * 1024;
    struct Entry {
        std::vector<double> inputs;
        size_t key; // the hash of the inputs, compared first
        std::vector<uint8_t> drawn; // empty where the inputs alone find the layer
        SurfaceRef blurred;
        size_t size; // the bytes of the layer and of the pixels drawn
        uint64_t used; // when it was last kept or found: the least recently used goes first
    };
    // Equal inputs hash alike: both zeros as one.
    static size_t hashOf(const std::vector<double>& inputs)
    {
        uint64_t key = inputs.size();
        for (double d : inputs) {
            uint64_t bits = 0;
            if (d != 0)
                std::memcpy(&bits, &d, sizeof bits);
            key = (key ^ bits ^ (bits >> 29)) * 0x100000001B3ull;
        }
        return static_cast<size_t>(key ^ (key >> 32));
    }
    SurfaceRef found(std::vector<Entry>::iterator it)
    {
        if (it == m_entries.end())
            return nullptr;
        it->used = ++m_clock;
        return it->blurred;
    }
    void keep(std::vector<double> inputs, std::vector<uint8_t> drawn, SurfaceRef blurred)
    {
        if (bytes(blurred.get()) > kLargestKept)
            return;
        const size_t size = bytes(blurred.get()) + drawn.size();
        const size_t key = hashOf(inputs);
        m_entries.push_back(Entry { std::move(inputs), key, std::move(drawn), std::move(blurred), size, ++m_clock });
        m_bytes += size;
        while (m_entries.size() > kEntries || m_bytes > kBytesKept) {
            std::iter_swap(std::min_element(m_entries.begin(), m_entries.end(),
                               [](const Entry& a, const Entry& b) { return a.used < b.used; }),
                m_entries.end() - 1);
            m_bytes -= m_entries.back().size;
            m_entries.pop_back();
        }
    }
    static std::vector<double> dimensionsOf(cairo_surface_t* layer, double sigma)
    {
        return { double(cairo_image_surface_get_width(layer)), double(cairo_image_surface_get_height(layer)),
            double(cairo_image_surface_get_stride(layer)), sigma };
    }
    static uint8_t* pixels(cairo_surface_t* layer) { return cairo_image_surface_get_data(layer); }
    static size_t bytes(cairo_surface_t* layer)
    {
        return static_cast<size_t>(cairo_image_surface_get_stride(layer)) * cairo_image_surface_get_height(layer);
    }
    std::vector<Entry> m_entries;
    size_t m_bytes = 0;
    uint64_t m_clock = 0;
};

// Zeroed bytes that a shape's coverage is rasterised into, kept zero between shapes (what a shape covered is cleared
// once it is read), so that a shape costs what it covers rather than its box: a line across the window has a large
// box and covers little of it. Large ones go back to the system when the drawing that needed them is done.
class CoverageScratch {
public:
    static CoverageScratch& forThisThread()
    {
        thread_local CoverageScratch scratch;
        return scratch;
    }
    // Null when the memory cannot be had.
    uint8_t* zeroed(size_t bytes)
    {
        if (bytes > m_size) {
            m_memory.reset(static_cast<uint8_t*>(std::calloc(bytes, 1)));
            m_size = m_memory ? bytes : 0;
        }
        return m_memory.get();
    }
    void releaseLarge()
    {
        if (m_size > kKept) {
            m_memory.reset();
            m_size = 0;
        }
    }

private:
    static constexpr size_t kKept = 1 << 20;
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> m_memory;
    size_t m_size = 0;
};

#if defined(__x86_64__) && defined(__GNUC__)
#define INKVANE_AVX2_BLENDS 1
// The blends below eight pixels at a time where the processor has AVX2, with the same operations lane for lane as
// their four-pixel forms (every 128-bit half of a 256-bit operation is one of those): the same bytes. Each returns
// how many of the row's pixels it did.
bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// Each 16-bit lane x·f/255, rounded by what `half` adds.
__attribute__((target("avx2"))) inline __m256i timesAvx2(__m256i x, __m256i f, __m256i half, __m256i spread)
{
    return _mm256_mulhi_epu16(_mm256_adds_epu16(_mm256_mullo_epi16(x, f), half), spread);
}

__attribute__((target("avx2"))) int blendOpaqueRowAvx2(const uint8_t* cover, uint32_t* line, int count, uint32_t colour)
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
        if (eight == ~uint64_t { 0 }) {
            _mm256_storeu_si256(to, solid);
            continue;
        }
        const __m128i pairs = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(eight)),
            _mm_cvtsi64_si128(static_cast<long long>(eight)));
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

__attribute__((target("avx2"))) int blendOverRowAvx2(const uint32_t* from, uint32_t* line, int count)
{
    const __m256i zero = _mm256_setzero_si256(), half = _mm256_set1_epi16(0x80), spread = _mm256_set1_epi16(0x101);
    const __m256i full = _mm256_set1_epi16(0xFF);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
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
    const int width = cairo_image_surface_get_width(target), height = cairo_image_surface_get_height(target);
    const PixelRect box = within.value_or(PixelRect::fromLTRB(0, 0, width, height));
    const int x0 = std::max({ x, box.left(), 0 }),
              x1 = std::min({ x + cairo_image_surface_get_width(source), box.right(), width });
    const int y0 = std::max({ y, box.top(), 0 }),
              y1 = std::min({ y + cairo_image_surface_get_height(source), box.bottom(), height });
    if (x0 >= x1 || y0 >= y1)
        return;
    cairo_surface_flush(target);
    auto* pixels = cairo_image_surface_get_data(target);
    const int stride = cairo_image_surface_get_stride(target);
    const uint8_t* from = cairo_image_surface_get_data(source);
    const int sourceStride = cairo_image_surface_get_stride(source);
    for (int row = y0; row < y1; ++row)
        blendRow(from + static_cast<size_t>(row - y) * sourceStride + static_cast<size_t>(x0 - x) * bytesPerPixel,
            reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(row) * stride), x0, x1);
    cairo_surface_mark_dirty_rectangle(target, x0, y0, x1 - x0, y1 - y0);
}

// Composites an opaque colour through the coverage of the columns x0 to x1 of an ARGB32 row as Cairo fills or
// strokes it there: each channel becomes c·a + d·(255 − a) for a coverage a, each product divided by 255 rounding
// halves down (the sum stays within 255).
void blendOpaqueRow(const uint8_t* cover, uint32_t* line, int x0, int x1, uint32_t colour)
{
    // Two channels at once, 16 bits apart: neither a product nor a sum of two spills into the other.
    auto times = [](uint32_t pair, uint32_t a) {
        const uint32_t t = (pair & 0x00FF00FF) * a + 0x007F007F;
        return ((t + ((t >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
    };
    int col = x0;
#ifdef INKVANE_AVX2_BLENDS
    if (hasAvx2()) {
        const int done = blendOpaqueRowAvx2(cover, line + col, x1 - col, colour);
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
    auto timesLanes = [&](__m128i x, __m128i f) {
        return _mm_mulhi_epu16(_mm_adds_epu16(_mm_mullo_epi16(x, f), half), spread);
    };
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

// The same through a coverage mask placed at (x, y) of an ARGB32 surface.
void blendOpaque(cairo_surface_t* coverage, cairo_surface_t* target, int x, int y, uint32_t colour)
{
    blendPlaced(coverage, target, x, y, 1, [&](const uint8_t* cover, uint32_t* line, int x0, int x1) {
        blendOpaqueRow(cover, line, x0, x1, colour);
    });
}

// One row of blendOver: the pixels `from` over the columns x0 to x1 of the target's row.
void blendOverRow(const uint32_t* from, uint32_t* line, int x0, int x1)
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
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + (col - x0)));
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

// Composites a premultiplied ARGB32 layer placed at (x, y) over an ARGB32 surface as Cairo paints it there with the
// operator OVER: each channel becomes s + d·(255 − sa)/255, the product rounded to nearest and the sum saturated.
// Cairo's own way costs a pattern, a composite set up and its clip for every layer, more than a cursor's small
// layers take to blend.
void blendOver(
    cairo_surface_t* layer, cairo_surface_t* target, int x, int y, std::optional<PixelRect> within = std::nullopt)
{
    blendPlaced(
        layer, target, x, y, 4,
        [](const uint8_t* source, uint32_t* line, int x0, int x1) {
            blendOverRow(reinterpret_cast<const uint32_t*>(source), line, x0, x1);
        },
        within);
}

// A shape's inputs followed by those of its drawing, in one allocation: the key of a kept layer or coverage.
std::vector<double> withInputs(const std::vector<double>& shape, std::initializer_list<double> drawing)
{
    std::vector<double> inputs;
    inputs.reserve(shape.size() + drawing.size());
    inputs.assign(shape.begin(), shape.end());
    inputs.insert(inputs.end(), drawing);
    return inputs;
}

// The premultiplied pixel that Cairo composites for a colour, as it converts the colour itself (found once per colour
// by letting it paint one pixel).
uint32_t pixelOf(Color color)
{
    thread_local Color last { 0 };
    thread_local uint32_t lastPixel = 0;
    if (color == last)
        return lastPixel;
    uint32_t pixel = 0;
    cairo_surface_t* one
        = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(&pixel), CAIRO_FORMAT_ARGB32, 1, 1, 4);
    cairo_t* cr = cairo_create(one);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    setSourceColor(cr, color);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_finish(one);
    cairo_surface_destroy(one);
    last = color;
    lastPixel = pixel;
    return pixel;
}

// Composites a colour of any opacity through the coverage of the columns x0 to x1 of an ARGB32 row as Cairo masks
// the colour with it (operator OVER): the colour's pixel times each coverage, every channel rounded to nearest, then
// composited over as blendOver does. Cairo's own way costs a pattern and a composite set up for every shape.
void blendThroughRow(const uint8_t* cover, uint32_t* line, int x0, int x1, uint32_t pixel)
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

// The same through a coverage mask placed at (x, y) of an ARGB32 surface.
void blendThrough(cairo_surface_t* coverage, cairo_surface_t* target, int x, int y, uint32_t pixel)
{
    blendPlaced(coverage, target, x, y, 1, [&](const uint8_t* cover, uint32_t* line, int x0, int x1) {
        blendThroughRow(cover, line, x0, x1, pixel);
    });
}

// Blends one kept shape onto the rows of an ARGB32 target whose first pixel is the device pixel (dx, dy), within the
// device boxes (as forEachRun takes them), as drawing the shape there did.
void blendRecordedShape(const CoverageRecord& record, size_t shape, cairo_surface_t* target, int dx, int dy,
    const std::vector<PixelRect>& within)
{
    auto* pixels = cairo_image_surface_get_data(target);
    const int stride = cairo_image_surface_get_stride(target);
    const Color color = record.color(shape);
    const bool opaque = color.alpha() == 255;
    const uint32_t pixel = opaque ? color.value : pixelOf(color);
    // A stretch of one coverage is blended from a row of it.
    thread_local std::array<uint8_t, 256> sameKept {};
    std::array<uint8_t, 256>& same = sameKept;
    record.forEachRun(shape, within, [&](int y, const CoverageRecord::Run& run) {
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

void gaussianBlur(cairo_surface_t* surface, double sigma)
{
    int radius = static_cast<int>(std::ceil(sigma * 3));
    if (radius < 1)
        return;
    std::vector<float> kernel(static_cast<size_t>(radius) * 2 + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += kernel[i + radius] = static_cast<float>(std::exp(-(i * i) / (2 * sigma * sigma)));
    for (float& k : kernel)
        k = static_cast<float>(k / sum);
    cairo_surface_flush(surface);
    uint8_t* data = cairo_image_surface_get_data(surface);
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    blurPass(data, w, h, 4, stride, kernel);
    blurPass(data, h, w, stride, 4, kernel);
    cairo_surface_mark_dirty(surface);
}

}

void setSourceColor(cairo_t* cr, Color c)
{
    cairo_set_source_rgba(cr, c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0, c.opacity());
}

void appendPathToCairo(cairo_t* cr, const Path& path)
{
    const auto& pts = path.points();
    size_t pi = 0;
    Offset current;
    for (PathVerb verb : path.verbs()) {
        switch (verb) {
        case PathVerb::move:
            current = pts[pi++];
            cairo_move_to(cr, current.dx, current.dy);
            break;
        case PathVerb::line:
            current = pts[pi++];
            cairo_line_to(cr, current.dx, current.dy);
            break;
        case PathVerb::quad: {
            Offset c = pts[pi], e = pts[pi + 1];
            pi += 2;
            cairo_curve_to(cr, current.dx + 2.0 / 3 * (c.dx - current.dx), current.dy + 2.0 / 3 * (c.dy - current.dy),
                e.dx + 2.0 / 3 * (c.dx - e.dx), e.dy + 2.0 / 3 * (c.dy - e.dy), e.dx, e.dy);
            current = e;
            break;
        }
        case PathVerb::cubic:
            cairo_curve_to(cr, pts[pi].dx, pts[pi].dy, pts[pi + 1].dx, pts[pi + 1].dy, pts[pi + 2].dx, pts[pi + 2].dy);
            current = pts[pi + 2];
            pi += 3;
            break;
        case PathVerb::close:
            cairo_close_path(cr);
            break;
        }
    }
}

namespace {

bool blurs(const Paint& paint)
{
    return paint.maskFilterBlurSigma && *paint.maskFilterBlurSigma > 0;
}

// Paths with fewer verbs are emitted whole: culling would save little.
constexpr size_t kCulledFrom = 32;

// Emits a path as appendPathToCairo does, except that every run of segments that lies wholly on one outer side of
// the device box (above, below, left or right of it) becomes one straight line to the run's end. A curve stays
// within its control points, and a chord between points on one side of an edge of the box stays on that side, so
// the winding of every point in the box is kept and a fill covers the box as the whole path does; but Cairo need
// not flatten, sort and sweep the rest, so a long stroke of which a small box is repainted costs what lies there.
// Above and below, no replaced edge reaches a row of the box and its pixels come out exactly the same. Left and
// right, the replaced edges still cross the box's rows, and Cairo may then sample a row of pixels by sub-rows where
// it took it whole, or the reverse: edge pixels may differ by one sub-row (1/15) of coverage.
//
// Beside a box of finite width under a transform without rotation, skew or mirroring, a run on the right goes round
// by a line far to the right, which Cairo drops (a fill's pixels depend only on the edges to their left). So does a
// run on the left that crosses all of the box's rows, and for each such crossing that is not undone by another, a
// box reaching from just left of the box to far right of it carries the winding: however many times a long stroke
// crossed the box's rows before, Cairo sweeps at most a few edges there. The box's pixels keep their winding; those
// beside the box do not, and are not to be used.
class CulledEmitter {
public:
    CulledEmitter(cairo_t* cr, const Rect& box, CullWalk walk)
        : m_cr(cr)
        , m_box(box)
        , m_walk(walk)
    {
        cairo_get_matrix(cr, &m_m);
        m_finiteMatrix = std::isfinite(m_m.xx) && std::isfinite(m_m.xy) && std::isfinite(m_m.x0)
            && std::isfinite(m_m.yx) && std::isfinite(m_m.yy) && std::isfinite(m_m.y0);
        m_axisAligned = m_m.xy == 0 && m_m.yx == 0;
        m_goesRound = m_finiteMatrix && m_axisAligned && m_m.xx > 0 && m_m.yy > 0 && std::isfinite(box.left)
            && std::isfinite(box.right) && std::isfinite(box.top) && std::isfinite(box.bottom);
    }

    void forward(const Path& path);
    // A path of a move and then segments, from its end back to its start, continuing the contour.
    void backward(const Path& path);
    void finish();

private:
    enum : unsigned { above = 1, below = 2, left = 4, right = 8 };

    // The sides of the box a point lies beyond, with a pixel to spare for rounding to Cairo's fixed point.
    unsigned outside(Offset p) const
    {
        const double x = m_m.xx * p.dx + m_m.xy * p.dy + m_m.x0, y = m_m.yx * p.dx + m_m.yy * p.dy + m_m.y0;
        return (y < m_box.top - 1 ? above : 0u) | (y > m_box.bottom + 1 ? below : 0u) | (x < m_box.left - 1 ? left : 0u)
            | (x > m_box.right + 1 ? right : 0u);
    }
    unsigned chunkSides(const Path::Chunk& chunk) const;
    void emitSkipped();
    // A run left out starts at the current point.
    void startRun()
    {
        m_runStart = m_current;
        m_runStartOutside = m_currentOutside;
    }
    // A point of user space at device coordinates, under a transform without rotation.
    Offset user(double x, double y) const { return { (x - m_m.x0) / m_m.xx, (y - m_m.y0) / m_m.yy }; }
    // Whether the segment from the current point through `points` to `end` is left out, joining the run left out
    // so far when they share a side; then `end` is the current point.
    bool skips(std::initializer_list<Offset> points, Offset end);
    bool skipsChunk(const Path::Chunk& chunk, Offset end);
    void segment(PathVerb verb, const Offset* controls, Offset end);

    cairo_t* m_cr;
    Rect m_box;
    CullWalk m_walk;
    cairo_matrix_t m_m;
    bool m_finiteMatrix;
    bool m_axisAligned;
    bool m_goesRound;
    Offset m_current;
    unsigned m_currentOutside = 0;
    unsigned m_skipped = 0; // the sides that the run left out so far lies beyond; it ends at the current point
    Offset m_runStart;
    unsigned m_runStartOutside = 0;
    // Crossings of the box's rows on its left that went round, downwards less upwards.
    int m_leftCrossings = 0;
};

// Far enough right of every surface that Cairo drops what lies there, near enough for its fixed point.
constexpr double kFarRight = 1 << 20;

void CulledEmitter::emitSkipped()
{
    if (!m_skipped)
        return;
    const unsigned sides = m_skipped;
    m_skipped = 0;
    int crossing = 0;
    if (m_goesRound && (sides & left)) {
        if ((m_runStartOutside & above) && (m_currentOutside & below))
            crossing = 1;
        else if ((m_runStartOutside & below) && (m_currentOutside & above))
            crossing = -1;
    }
    if (!m_goesRound || !((sides & right) || crossing)) {
        cairo_line_to(m_cr, m_current.dx, m_current.dy);
        return;
    }
    // Along the run's first and last rows, which lie beyond the box's rows where it crosses them all.
    const double farRight = user(kFarRight, 0).dx;
    cairo_line_to(m_cr, farRight, m_runStart.dy);
    cairo_line_to(m_cr, farRight, m_current.dy);
    cairo_line_to(m_cr, m_current.dx, m_current.dy);
    m_leftCrossings += crossing;
}

void CulledEmitter::finish()
{
    emitSkipped();
    // Each box's left side crosses the box's rows as one of the crossings that went round did.
    const Offset topLeft = user(m_box.left - 2, m_box.top - 2), bottomRight = user(kFarRight, m_box.bottom + 2);
    for (int i = 0; i < std::abs(m_leftCrossings); ++i) {
        const bool down = m_leftCrossings > 0;
        cairo_move_to(m_cr, topLeft.dx, down ? topLeft.dy : bottomRight.dy);
        cairo_line_to(m_cr, topLeft.dx, down ? bottomRight.dy : topLeft.dy);
        cairo_line_to(m_cr, bottomRight.dx, down ? bottomRight.dy : topLeft.dy);
        cairo_line_to(m_cr, bottomRight.dx, down ? topLeft.dy : bottomRight.dy);
        cairo_close_path(m_cr);
    }
    m_leftCrossings = 0;
}

// The sides that every point of a chunk lies beyond, read off the corners of its box: each side is a half-plane, and
// the transform maps the box to a parallelogram whose corners bound every point's device coordinates as computed
// here (each term rounds monotonically). Under a transform without rotation or skew a side holds at every corner
// exactly when it holds at every point; under another, only chunks whose corners all lie beyond the same sides are
// told. None for a chunk that cannot be told so.
unsigned CulledEmitter::chunkSides(const Path::Chunk& chunk) const
{
    if (m_walk == CullWalk::everySegment || !chunk.segmentsOnly || !m_finiteMatrix)
        return 0u;
    const Rect& b = chunk.bounds;
    const unsigned corners[] = { outside({ b.left, b.top }), outside({ b.right, b.top }), outside({ b.left, b.bottom }),
        outside({ b.right, b.bottom }) };
    const unsigned common = corners[0] & corners[1] & corners[2] & corners[3];
    const bool alike = corners[0] == corners[1] && corners[0] == corners[2] && corners[0] == corners[3];
    return m_axisAligned || alike ? common : 0u;
}

bool CulledEmitter::skips(std::initializer_list<Offset> points, Offset end)
{
    unsigned sides = m_currentOutside;
    for (Offset p : points)
        sides &= outside(p);
    if (sides)
        sides &= outside(end);
    if (!sides || !(m_skipped & sides))
        emitSkipped();
    if (!sides)
        return false;
    if (!m_skipped)
        startRun();
    m_skipped = m_skipped ? m_skipped & sides : sides;
    m_current = end;
    m_currentOutside = outside(end);
    return true;
}

// Every segment of a chunk whose points, with the start of its first segment, all lie beyond one side is left out.
// The run left out so far goes on through it when it lies beyond such a side too, and then never breaks within it;
// with no run left out so far, the chunk starts one that never breaks within it. Either way the run then lies beyond
// the sides common to all of the chunk's points and ends where the chunk ends. (A run that shares no such side may
// yet go on for a few segments: the chunk is walked.)
bool CulledEmitter::skipsChunk(const Path::Chunk& chunk, Offset end)
{
    const unsigned sides = chunkSides(chunk);
    if (!sides || (m_skipped && !(m_skipped & sides)))
        return false;
    if (!m_skipped)
        startRun();
    m_skipped = m_skipped ? m_skipped & sides : sides;
    m_current = end;
    m_currentOutside = outside(end);
    return true;
}

// A line has no control points, a quadratic curve one, a cubic two.
void CulledEmitter::segment(PathVerb verb, const Offset* c, Offset end)
{
    switch (verb) {
    case PathVerb::line:
        if (!skips({}, end))
            cairo_line_to(m_cr, end.dx, end.dy);
        break;
    case PathVerb::quad:
        if (!skips({ c[0] }, end)) {
            const Offset s = m_current;
            cairo_curve_to(m_cr, s.dx + 2.0 / 3 * (c[0].dx - s.dx), s.dy + 2.0 / 3 * (c[0].dy - s.dy),
                end.dx + 2.0 / 3 * (c[0].dx - end.dx), end.dy + 2.0 / 3 * (c[0].dy - end.dy), end.dx, end.dy);
        }
        break;
    case PathVerb::cubic:
        if (!skips({ c[0], c[1] }, end))
            cairo_curve_to(m_cr, c[0].dx, c[0].dy, c[1].dx, c[1].dy, end.dx, end.dy);
        break;
    case PathVerb::move:
    case PathVerb::close:
        return;
    }
    m_current = end;
    m_currentOutside = outside(end);
}

// Groups of chunks first, then chunks: the spans of verbs that may be passed over in one step, and their boxes.
struct Span {
    size_t verbs;
    const std::vector<Path::Chunk>& chunks;
};

std::array<Span, 2> spansOf(const Path& path)
{
    return { Span { Path::kChunkVerbs * Path::kGroupChunks, path.chunkGroups() },
        Span { Path::kChunkVerbs, path.chunks() } };
}

void CulledEmitter::forward(const Path& path)
{
    const auto& verbs = path.verbs();
    const auto& pts = path.points();
    const auto spans = spansOf(path);
    size_t pi = 0;
    for (size_t vi = 0; vi < verbs.size(); ++vi) {
        bool passed = false;
        for (const Span& span : spans) {
            if (vi % span.verbs != 0)
                continue;
            const size_t at = vi / span.verbs;
            const size_t end = at + 1 < span.chunks.size() ? span.chunks[at + 1].firstPoint : pts.size();
            if ((passed = skipsChunk(span.chunks[at], pts[end - 1]))) {
                pi = end;
                vi += span.verbs - 1;
                break;
            }
        }
        if (passed)
            continue;
        const PathVerb verb = verbs[vi];
        if (verb == PathVerb::move) {
            emitSkipped();
            m_current = pts[pi];
            m_currentOutside = outside(m_current);
            cairo_move_to(m_cr, m_current.dx, m_current.dy);
        } else if (verb == PathVerb::close) {
            emitSkipped();
            cairo_close_path(m_cr);
        } else {
            // The controls in the order they are met.
            segment(verb, &pts[pi], pts[pi + Path::pointsOf(verb) - 1]);
        }
        pi += Path::pointsOf(verb);
    }
}

void CulledEmitter::backward(const Path& path)
{
    const auto& verbs = path.verbs();
    const auto& pts = path.points();
    const auto spans = spansOf(path);
    size_t end = pts.size(); // past the points of the verb at `vi`
    for (size_t vi = verbs.size(); vi-- > 1;) {
        bool passed = false;
        for (const Span& span : spans) {
            if (vi % span.verbs != span.verbs - 1 && vi + 1 != verbs.size())
                continue;
            const Path::Chunk& chunk = span.chunks[vi / span.verbs];
            // The first chunk holds the move, and is never passed over.
            if ((passed = chunk.firstPoint > 0 && skipsChunk(chunk, pts[chunk.firstPoint - 1]))) {
                end = chunk.firstPoint;
                vi -= vi % span.verbs;
                break;
            }
        }
        if (passed)
            continue;
        const PathVerb verb = verbs[vi];
        const size_t first = end - Path::pointsOf(verb);
        // Walked back, a segment runs from its end through its controls in the reverse order to its start.
        const Offset controls[] = { pts[first + Path::pointsOf(verb) - 2], pts[first] };
        segment(verb, controls, pts[first - 1]);
        end = first;
    }
}

} // namespace

void appendCulledPathToCairo(cairo_t* cr, const Path& path, const Rect& box, CullWalk walk)
{
    CulledEmitter emitter(cr, box, walk);
    emitter.forward(path);
    emitter.finish();
}

void appendCulledPathToCairo(cairo_t* cr, const Path& out, const Path& back, const Rect& box, CullWalk walk)
{
    CulledEmitter emitter(cr, box, walk);
    emitter.forward(out);
    emitter.backward(back);
    emitter.finish();
}

Canvas::Canvas(Surface& target)
    : Canvas(target, DevicePart { 0, 0, target.width(), target.height() })
{
}

Canvas::Canvas(Surface& target, DevicePart device)
    : m_target(target)
    , m_device(device)
    , m_cr(nullptr)
{
    // A whole-pixel offset places every shape where it lies on the whole device, rasterised the same.
    cairo_surface_set_device_offset(target.m_surface, -device.x, -device.y);
    m_cr = cairo_create(target.m_surface); // a deferred clear waits for the first drawing
    cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_WINDING);
    cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_DEFAULT);
}

void Canvas::setRegionOfInterest(Rect r)
{
    m_interest = Rect::fromLTRB(std::max(r.left, double(m_device.x)), std::max(r.top, double(m_device.y)),
        std::min(r.right, double(m_device.x + m_target.width())),
        std::min(r.bottom, double(m_device.y + m_target.height())));
}

Canvas::~Canvas()
{
    cairo_destroy(m_cr);
    if (m_usedCoverageScratch)
        CoverageScratch::forThisThread().releaseLarge();
}

void Canvas::save() { cairo_save(m_cr); }
void Canvas::restore()
{
    cairo_restore(m_cr);
    m_clipCutsNothing.reset();
}
void Canvas::translate(double dx, double dy) { cairo_translate(m_cr, dx, dy); }
void Canvas::scale(double sx, double sy) { cairo_scale(m_cr, sx, sy); }

Transform Canvas::transform() const
{
    cairo_matrix_t m;
    cairo_get_matrix(m_cr, &m);
    return { m.xx, m.yx, m.xy, m.yy, m.x0, m.y0 };
}

void Canvas::setTransform(const Transform& t)
{
    cairo_matrix_t m { t.xx, t.yx, t.xy, t.yy, t.x0, t.y0 };
    cairo_set_matrix(m_cr, &m);
}

cairo_t* Canvas::cairoContext() const
{
    if (m_coverage)
        m_coverage->markIncomplete(); // drawn past the record
    m_target.prepareForDrawing();
    // Whoever draws with the context may clip it.
    m_clipCutsNothing.reset();
    return m_cr;
}

bool Canvas::clipCoversTarget() const { return m_device.x == 0 && m_device.y == 0 && clipCutsNothing(); }

bool Canvas::clipCutsNothing() const
{
    if (m_clipCutsNothing)
        return *m_clipCutsNothing;
    cairo_save(m_cr);
    cairo_identity_matrix(m_cr);
    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(m_cr);
    cairo_restore(m_cr);
    const cairo_rectangle_t* r = list->rectangles;
    const bool whole = list->status == CAIRO_STATUS_SUCCESS && list->num_rectangles == 1 && r->x <= m_device.x
        && r->y <= m_device.y && r->x + r->width >= m_device.x + m_target.width()
        && r->y + r->height >= m_device.y + m_target.height();
    cairo_rectangle_list_destroy(list);
    m_clipCutsNothing = whole;
    return whole;
}

void Canvas::drawSurface(const Surface& layer)
{
    if (m_coverage)
        m_coverage->markIncomplete();
    recordDeviceInk(0, 0, layer.width(), layer.height());
    // Over transparent pixels, compositing gives the layer's own pixels: copying them is the same, only faster.
    if (m_target.isClear() && layer.width() == m_target.width() && layer.height() == m_target.height()
        && clipCoversTarget()) {
        m_target.copyFrom(layer);
        return;
    }
    m_target.prepareForDrawing();
    // Over pixels that the clip leaves whole, blending with Cairo's roundings gives what its paint gives, without the
    // composite it sets up (where only some pixels matter, blending them alone gives them as blending all does).
    const bool wholePixels = !m_interest
        || (std::floor(m_interest->left) == m_interest->left && std::floor(m_interest->top) == m_interest->top
            && std::floor(m_interest->right) == m_interest->right
            && std::floor(m_interest->bottom) == m_interest->bottom);
    if (wholePixels && clipCutsNothing()) {
        std::optional<PixelRect> within;
        if (m_interest)
            within = PixelRect::fromLTRB(static_cast<int>(m_interest->left) - m_device.x,
                static_cast<int>(m_interest->top) - m_device.y, static_cast<int>(m_interest->right) - m_device.x,
                static_cast<int>(m_interest->bottom) - m_device.y);
        cairo_surface_flush(layer.cairoSurface());
        blendOver(layer.cairoSurface(), m_target.m_surface, -m_device.x, -m_device.y, within);
        return;
    }
    cairo_save(m_cr);
    cairo_identity_matrix(m_cr);
    cairo_set_source_surface(m_cr, layer.cairoSurface(), 0, 0);
    if (m_interest) {
        // Pixel for pixel: compositing only where the pixels matter gives them as compositing everything does.
        cairo_rectangle(m_cr, m_interest->left, m_interest->top, m_interest->width(), m_interest->height());
        cairo_clip(m_cr);
    }
    cairo_paint(m_cr);
    cairo_restore(m_cr);
}

void Canvas::clearRect(const Rect& r)
{
    if (m_coverage)
        m_coverage->markIncomplete();
    recordInk(r);
    m_target.prepareForDrawing();
    cairo_save(m_cr);
    cairo_set_operator(m_cr, CAIRO_OPERATOR_CLEAR);
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, r.left, r.top, r.width(), r.height());
    cairo_fill(m_cr);
    cairo_restore(m_cr);
}

void Canvas::clipRect(const Rect& r)
{
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, r.left, r.top, r.width(), r.height());
    cairo_clip(m_cr);
    m_clipCutsNothing.reset();
}

void Canvas::clipPath(const Path& path)
{
    cairo_new_path(m_cr);
    appendPathToCairo(m_cr, path);
    cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_WINDING);
    cairo_clip(m_cr);
    m_clipCutsNothing.reset();
}

void Canvas::drawLayer(double blurSigma, const Rect& bounds, const std::function<void(cairo_t*)>& draw)
{
    drawLayer(blurSigma, bounds, draw, nullptr);
}

void Canvas::drawLayer(
    double blurSigma, const Rect& bounds, const std::function<void(cairo_t*)>& draw, const AnchoredShape* shape)
{
    if (m_coverage)
        m_coverage->markIncomplete();
    m_target.prepareForDrawing();
    if (!(blurSigma > 0)) {
        draw(m_cr);
        return;
    }
    cairo_matrix_t m;
    cairo_get_matrix(m_cr, &m);
    double deviceSigma = blurSigma * std::sqrt(std::abs(m.xx * m.yy - m.xy * m.yx));
    double pad = std::ceil(deviceSigma * 3) + 1;
    // The bounds in device space, grown by the blur's reach and cut to the clip.
    const Rect device = deviceBox(m_cr, bounds);
    const double x0 = device.left, y0 = device.top, x1 = device.right, y1 = device.bottom;
    double cx0, cy0, cx1, cy1;
    cairo_clip_extents(m_cr, &cx0, &cy0, &cx1, &cy1);
    cairo_user_to_device(m_cr, &cx0, &cy0);
    cairo_user_to_device(m_cr, &cx1, &cy1);
    int left = static_cast<int>(std::floor(std::max(x0 - pad, std::min(cx0, cx1) - pad)));
    int top = static_cast<int>(std::floor(std::max(y0 - pad, std::min(cy0, cy1) - pad)));
    int right = static_cast<int>(std::ceil(std::min(x1 + pad, std::max(cx0, cx1) + pad)));
    int bottom = static_cast<int>(std::ceil(std::min(y1 + pad, std::max(cy0, cy1) + pad)));
    if (right <= left || bottom <= top || right - left > 32767 || bottom - top > 32767)
        return;
    recordDeviceInk(left, top, right, bottom);

    cairo_matrix_t shifted = m;
    shifted.x0 -= left;
    shifted.y0 -= top;
    BlurredLayers& cache = BlurredLayers::forThisThread();
    std::vector<double> inputs;
    SurfaceRef blurred;
    if (shape) {
        // The shape is drawn about its anchor's place in the layer: a move by whole pixels keeps the inputs.
        double ax = shape->anchor.dx, ay = shape->anchor.dy;
        cairo_matrix_transform_point(&m, &ax, &ay);
        shifted.x0 = ax - left;
        shifted.y0 = ay - top;
        inputs = withInputs(shape->inputs,
            { deviceSigma, shifted.xx, shifted.yx, shifted.xy, shifted.yy, shifted.x0, shifted.y0,
                double(right - left), double(bottom - top) });
        blurred = cache.find(inputs);
    }
    if (!blurred) {
        SurfaceRef layer = imageSurface(right - left, bottom - top);
        cairo_t* lcr = cairo_create(layer.get());
        cairo_set_matrix(lcr, &shifted);
        cairo_set_fill_rule(lcr, CAIRO_FILL_RULE_WINDING);
        draw(lcr);
        cairo_destroy(lcr);
        cairo_surface_flush(layer.get());
        if (shape) {
            gaussianBlur(layer.get(), deviceSigma);
            cache.keep(std::move(inputs), layer);
        } else if (!(blurred = cache.find(layer.get(), deviceSigma))) {
            std::vector<uint8_t> drawn = BlurredLayers::drawn(layer.get());
            gaussianBlur(layer.get(), deviceSigma);
            cache.keep(deviceSigma, std::move(drawn), layer);
        }
        if (!blurred)
            blurred = std::move(layer);
    }

    if (clipCutsNothing()) {
        blendOver(blurred.get(), m_target.m_surface, left - m_device.x, top - m_device.y);
        return;
    }
    cairo_save(m_cr);
    cairo_identity_matrix(m_cr);
    cairo_set_source_surface(m_cr, blurred.get(), left, top);
    cairo_paint(m_cr);
    cairo_restore(m_cr);
}

void Canvas::drawShape(const Paint& paint, const std::function<void(cairo_t*)>& emit,
    const std::function<void(cairo_t*)>* emitDrawn, const AnchoredShape* anchored)
{
    m_target.prepareForDrawing();
    auto drawWith = [&](const std::function<void(cairo_t*)>& emitted) {
        return [&](cairo_t* cr) {
            cairo_new_path(cr);
            emitted(cr);
            setSourceColor(cr, paint.color);
            strokeOrFill(cr, paint);
        };
    };
    if (!blurs(paint)) {
        if (m_reusesCoverage && anchored && anchored->reach && !m_ink && drawCoverage(paint, *anchored))
            return;
        if (m_coverage) {
            drawKeepingCoverage(paint, emit, drawWith(emitDrawn ? *emitDrawn : emit));
            return;
        }
        if (m_ink)
            recordPathInk(paint, emit, *m_ink);
        drawWith(emitDrawn ? *emitDrawn : emit)(m_cr);
        return;
    }
    // A shape that reaches no further than known is blurred in a layer around that: the layer grows by whole
    // pixels at most, which the blur leaves as it is.
    Rect bounds;
    if (anchored && anchored->reach) {
        bounds = anchored->reach->shift(anchored->anchor);
    } else {
        cairo_save(m_cr);
        cairo_new_path(m_cr);
        emit(m_cr);
        double x0, y0, x1, y1;
        if (paint.style == PaintingStyle::stroke) {
            applyStroke(m_cr, paint);
            cairo_stroke_extents(m_cr, &x0, &y0, &x1, &y1);
        } else {
            cairo_fill_extents(m_cr, &x0, &y0, &x1, &y1);
        }
        cairo_new_path(m_cr);
        cairo_restore(m_cr);
        bounds = Rect { x0, y0, x1, y1 };
    }
    if (!anchored) {
        drawLayer(*paint.maskFilterBlurSigma, bounds, drawWith(emit), nullptr);
        return;
    }
    // The layer is drawn by `drawWith(anchored->emit)`: the keyed shape needs no emitter of its own.
    const AnchoredShape keyed { anchored->anchor,
        withInputs(anchored->inputs,
            { double(paint.color.value), double(paint.style), paint.strokeWidth, double(paint.strokeCap),
                double(paint.strokeJoin), paint.strokeMiterLimit }),
        {}, anchored->reach };
    drawLayer(*paint.maskFilterBlurSigma, bounds, drawWith(anchored->emit), &keyed);
}

// Cairo fills a shape moved by whole device pixels with the same coverage moved; over the target's pixels, a solid
// colour composited through that coverage is what filling or stroking the shape there gives. A clip that cuts the
// target would cut the shape's edges otherwise, so only a clip that cuts nothing takes this way.
bool Canvas::drawCoverage(const Paint& paint, const AnchoredShape& shape)
{
    cairo_matrix_t m;
    cairo_get_matrix(m_cr, &m);
    double ax = shape.anchor.dx, ay = shape.anchor.dy;
    cairo_matrix_transform_point(&m, &ax, &ay);
    const double ix = std::floor(ax), iy = std::floor(ay);
    cairo_matrix_t placed = m;
    placed.x0 = ax - ix;
    placed.y0 = ay - iy;
    // A pixel to spare on each side for anti-aliasing.
    const Rect box = deviceBox(placed, *shape.reach);
    const double left = std::floor(box.left) - 1, top = std::floor(box.top) - 1;
    const double right = std::ceil(box.right) + 1, bottom = std::ceil(box.bottom) + 1;
    if (!((right - left) * (bottom - top) <= double(BlurredLayers::kLargestKept)))
        return false;
    // Cairo rasterises a shape that the target cuts otherwise at the cut: there it is drawn straight away.
    if (left + ix < m_device.x || top + iy < m_device.y || right + ix > m_device.x + m_target.width()
        || bottom + iy > m_device.y + m_target.height() || !clipCutsNothing())
        return false;
    placed.x0 -= left;
    placed.y0 -= top;
    std::vector<double> inputs = withInputs(shape.inputs,
        { double(paint.style), paint.strokeWidth, double(paint.strokeCap), double(paint.strokeJoin),
            paint.strokeMiterLimit, 0.0, placed.xx, placed.yx, placed.xy, placed.yy, placed.x0, placed.y0, right - left,
            bottom - top });
    BlurredLayers& cache = BlurredLayers::forThisThread();
    SurfaceRef coverage = cache.find(inputs);
    if (!coverage) {
        coverage = imageSurface(static_cast<int>(right - left), static_cast<int>(bottom - top), CAIRO_FORMAT_A8);
        cairo_t* cr = cairo_create(coverage.get());
        cairo_set_matrix(cr, &placed);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        shape.emit(cr);
        strokeOrFill(cr, paint);
        cairo_destroy(cr);
        cairo_surface_flush(coverage.get());
        cache.keep(std::move(inputs), coverage);
    }
    if (paint.color.alpha() == 255) {
        blendOpaque(coverage.get(), m_target.m_surface, static_cast<int>(ix + left) - m_device.x,
            static_cast<int>(iy + top) - m_device.y, paint.color.value);
        return true;
    }
    blendThrough(coverage.get(), m_target.m_surface, static_cast<int>(ix + left) - m_device.x,
        static_cast<int>(iy + top) - m_device.y, pixelOf(paint.color));
    return true;
}

// Cairo rasterises a shape that lies inside the device and that no clip cuts alike on its own 8-bit surface placed
// where it lies (a whole-pixel offset changes nothing): compositing the colour through that coverage gives what
// filling or stroking the shape gives, and what it covered is kept to be composited again.
void Canvas::drawKeepingCoverage(const Paint& paint, const std::function<void(cairo_t*)>& emit,
    const std::function<void(cairo_t*)>& drawStraight)
{
    InkCover ink(Rect::fromLTWH(0, 0, m_device.width, m_device.height));
    const std::optional<Rect> extents = recordPathInk(paint, emit, ink);
    if (m_ink)
        m_ink->merge(ink);
    if (!extents)
        return; // no point: nothing is drawn
    // A pixel to spare on each side for anti-aliasing. A shape that the device's edge cuts is rasterised on a surface
    // of the whole device: Cairo cuts it otherwise where a surface's edge lies elsewhere, even beside what it cuts.
    double left = std::floor(extents->left) - 1, top = std::floor(extents->top) - 1;
    double right = std::ceil(extents->right) + 1, bottom = std::ceil(extents->bottom) + 1;
    if (!(left >= 0 && top >= 0 && right <= m_device.width && bottom <= m_device.height)) {
        left = top = 0;
        right = m_device.width;
        bottom = m_device.height;
    }
    const int width = static_cast<int>(right - left), height = static_cast<int>(bottom - top);
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, width);
    CoverageScratch& scratch = CoverageScratch::forThisThread();
    uint8_t* pixels = nullptr;
    if (!clipCutsNothing()
        || !(pixels = scratch.zeroed(static_cast<size_t>(stride) * static_cast<size_t>(height)))) {
        m_coverage->markIncomplete();
        drawStraight(m_cr);
        return;
    }
    m_usedCoverageScratch = true;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_A8, width, height, stride);
    cairo_surface_set_device_offset(surface, -left, -top);
    cairo_t* cr = cairo_create(surface);
    cairo_matrix_t m;
    cairo_get_matrix(m_cr, &m);
    cairo_set_matrix(cr, &m);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    emit(cr);
    strokeOrFill(cr, paint);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);

    // Only the tiles of the shape's ink can be covered: read them, then clear them for the next shape.
    const PixelRect box = PixelRect::fromLTRB(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
        static_cast<int>(bottom));
    std::vector<PixelRect> within;
    for (const Rect& r : ink.runs()) {
        const PixelRect b = PixelRect::fromLTRB(std::max(static_cast<int>(r.left), box.left()),
            std::max(static_cast<int>(r.top), box.top()), std::min(static_cast<int>(r.right), box.right()),
            std::min(static_cast<int>(r.bottom), box.bottom()));
        if (b.left() < b.right() && b.top() < b.bottom())
            within.push_back(b);
    }
    const size_t shapes = m_coverage->shapeCount();
    m_coverage->addShape(paint.color, box, pixels, stride, within);
    for (const auto& b : within)
        for (int y = b.top(); y < b.bottom(); ++y)
            std::memset(pixels + static_cast<size_t>(y - box.top()) * stride + (b.left() - box.left()), 0,
                static_cast<size_t>(b.right() - b.left()));
    drawRecordedShapes(*m_coverage, shapes, m_coverage->shapeCount(), { Rect::fromLTRB(left, top, right, bottom) });
}

void Canvas::drawRecordedShapes(const CoverageRecord& record, size_t from, size_t to, const std::vector<Rect>& pixels)
{
    // The boxes within the target; their union.
    thread_local std::vector<PixelRect> withinKept;
    std::vector<PixelRect>& within = withinKept;
    within.clear();
    PixelRect all = PixelRect::fromLTRB(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    for (const Rect& r : pixels) {
        const PixelRect b = PixelRect::fromLTRB(std::max(static_cast<int>(std::floor(r.left)), m_device.x),
            std::max(static_cast<int>(std::floor(r.top)), m_device.y),
            std::min(static_cast<int>(std::ceil(r.right)), m_device.x + m_target.width()),
            std::min(static_cast<int>(std::ceil(r.bottom)), m_device.y + m_target.height()));
        if (b.left() >= b.right() || b.top() >= b.bottom())
            continue;
        within.push_back(b);
        all = PixelRect::fromLTRB(std::min(all.left(), b.left()), std::min(all.top(), b.top()),
            std::max(all.right(), b.right()), std::max(all.bottom(), b.bottom()));
    }
    bool flushed = false;
    for (size_t i = from; i < to; ++i) {
        const PixelRect b = record.box(i);
        if (!(b.left() < all.right() && all.left() < b.right() && b.top() < all.bottom() && all.top() < b.bottom()))
            continue;
        if (!flushed) {
            m_target.prepareForDrawing();
            cairo_surface_flush(m_target.m_surface);
            flushed = true;
        }
        blendRecordedShape(record, i, m_target.m_surface, m_device.x, m_device.y, within);
    }
    if (flushed)
        cairo_surface_mark_dirty_rectangle(m_target.m_surface, all.left() - m_device.x, all.top() - m_device.y,
            all.right() - all.left(), all.bottom() - all.top());
}

void Canvas::drawRecorded(const CoverageRecord& record, const std::vector<Rect>& devicePixels)
{
    drawRecordedShapes(record, 0, record.shapeCount(), devicePixels);
}

void Canvas::drawPath(const Path& path, const Paint& paint, RegionFill fill)
{
    const auto whole = [&](cairo_t* cr) { appendPathToCairo(cr, path); };
    if (m_reusesCoverage && !blurs(paint) && !path.isEmpty()
        && (paint.style == PaintingStyle::fill || paint.strokeWidth > 0)) {
        // The path about the origin, found by its verbs and points.
        AnchoredShape anchored { {}, {}, whole, path.bounds() };
        anchored.inputs.reserve(1 + path.verbs().size() + 2 * path.points().size());
        anchored.inputs.push_back(3);
        for (PathVerb verb : path.verbs())
            anchored.inputs.push_back(double(verb));
        for (Offset p : path.points())
            anchored.inputs.insert(anchored.inputs.end(), { p.dx, p.dy });
        if (paint.style == PaintingStyle::stroke) {
            // Square caps reach their corners, miters as far as the limit lets them.
            double factor = paint.strokeCap == StrokeCap::square ? M_SQRT2 : 1.0;
            if (paint.strokeJoin == StrokeJoin::miter)
                factor = std::max(factor, paint.strokeMiterLimit);
            anchored.reach = anchored.reach->inflate(paint.strokeWidth / 2 * factor);
        }
        drawShape(paint, whole, nullptr, &anchored);
        return;
    }
    drawLongPath(paint, fill, path.verbs().size(), whole,
        [&](cairo_t* cr, const Rect& box) { appendCulledPathToCairo(cr, path, box); });
}

void Canvas::drawPath(const Path& out, const Path& back, const Paint& paint, RegionFill fill)
{
    const auto& verbs = back.verbs();
    const bool backIsOneRun = !verbs.empty() && verbs[0] == PathVerb::move && back.contourVerbs() == 1;
    if (!backIsOneRun || (m_reusesCoverage && !blurs(paint)) || out.isEmpty()) {
        // Kept coverage is found by one path's verbs and points. A `back` of another form is left out.
        Path joined = out;
        const auto& pts = back.points();
        size_t end = backIsOneRun ? pts.size() : 0;
        for (size_t vi = backIsOneRun ? verbs.size() : 0; vi-- > 1;) {
            const size_t first = end - Path::pointsOf(verbs[vi]);
            const Offset start = pts[first - 1];
            if (verbs[vi] == PathVerb::line)
                joined.lineTo(start.dx, start.dy);
            else if (verbs[vi] == PathVerb::quad)
                joined.quadraticBezierTo(pts[first].dx, pts[first].dy, start.dx, start.dy);
            else
                joined.cubicTo(pts[first + 1].dx, pts[first + 1].dy, pts[first].dx, pts[first].dy, start.dx, start.dy);
            end = first;
        }
        drawPath(joined, paint, fill);
        return;
    }
    // Nothing lies beyond a box without edges.
    const auto whole = [&](cairo_t* cr) {
        appendCulledPathToCairo(cr, out, back, Rect::fromLTRB(-INFINITY, -INFINITY, INFINITY, INFINITY));
    };
    drawLongPath(paint, fill, out.verbs().size() + verbs.size() - 1, whole,
        [&](cairo_t* cr, const Rect& box) { appendCulledPathToCairo(cr, out, back, box); });
}

void Canvas::drawLongPath(const Paint& paint, RegionFill fill, size_t verbs, const std::function<void(cairo_t*)>& whole,
    const std::function<void(cairo_t*, const Rect&)>& culledTo)
{
    std::optional<Rect> box;
    if (paint.style == PaintingStyle::fill && verbs >= kCulledFrom)
        box = drawnBox(fill);
    if (!box) {
        drawShape(paint, whole);
        return;
    }
    const std::function<void(cairo_t*)> culled = [&](cairo_t* cr) {
        if (std::isfinite(box->left) && std::isfinite(box->right)) {
            // Cut beside the pixels that matter, where the culled path's winding is not kept: Cairo then fills no
            // more than them, and sweeps no edge that lies wholly to their right.
            cairo_matrix_t m;
            cairo_get_matrix(cr, &m);
            cairo_identity_matrix(cr);
            cairo_rectangle(cr, std::floor(box->left) - 1, std::floor(box->top) - 1,
                std::ceil(box->right) - std::floor(box->left) + 2, std::ceil(box->bottom) - std::floor(box->top) + 2);
            cairo_clip(cr);
            cairo_set_matrix(cr, &m);
        }
        culledTo(cr, *box);
    };
    const bool cut = std::isfinite(box->left) && std::isfinite(box->right);
    if (cut)
        cairo_save(m_cr);
    drawShape(paint, whole, &culled);
    if (cut)
        cairo_restore(m_cr);
}

std::optional<Rect> Canvas::drawnBox(RegionFill fill) const
{
    double x0, y0, x1, y1;
    cairo_clip_extents(m_cr, &x0, &y0, &x1, &y1);
    Rect box = deviceBox(m_cr, Rect::fromLTRB(x0, y0, x1, y1));
    box = Rect::fromLTRB(-INFINITY, std::max(box.top, double(m_device.y)), INFINITY,
        std::min(box.bottom, double(m_device.y + m_target.height())));
    if (m_interest) {
        // Beside the pixels that matter, a fill comes out alike only within a sub-row.
        const bool columns = fill == RegionFill::withinSubRow;
        box = Rect::fromLTRB(columns ? m_interest->left : box.left, std::max(box.top, m_interest->top),
            columns ? m_interest->right : box.right, std::min(box.bottom, m_interest->bottom));
    }
    if (!(box.top < box.bottom) || !(box.left < box.right))
        return std::nullopt;
    return box;
}

void Canvas::drawLine(Offset p1, Offset p2, const Paint& paint)
{
    Paint stroked = paint;
    stroked.style = PaintingStyle::stroke;
    // The emitters refer to the ends, which outlive them: small enough for std::function to hold without allocating.
    auto lineFrom = [](const Offset& from, const Offset& to) {
        return [&from, &to](cairo_t* cr) {
            cairo_move_to(cr, from.dx, from.dy);
            cairo_line_to(cr, to.dx, to.dy);
        };
    };
    if (!blurs(stroked) && !m_reusesCoverage) {
        drawShape(stroked, lineFrom(p1, p2));
        return;
    }
    const Offset origin {}, d = p2 - p1;
    std::optional<Rect> reach;
    if (stroked.strokeWidth > 0)
        reach = Rect::fromPoints(Offset {}, d)
                    .inflate(stroked.strokeWidth / 2 * (stroked.strokeCap == StrokeCap::square ? M_SQRT2 : 1.0));
    const AnchoredShape anchored { p1, { 1, d.dx, d.dy }, lineFrom(origin, d), reach };
    drawShape(stroked, lineFrom(p1, p2), nullptr, &anchored);
}

void Canvas::drawCircle(Offset c, double radius, const Paint& paint)
{
    // The emitters refer to the centre and the radius, which outlive them (see drawLine).
    auto circleAt = [&radius](const Offset& centre) {
        return [&centre, &radius](cairo_t* cr) {
            cairo_new_sub_path(cr);
            cairo_arc(cr, centre.dx, centre.dy, std::abs(radius), 0, 2 * M_PI);
            cairo_close_path(cr);
        };
    };
    if (!blurs(paint) && !m_reusesCoverage) {
        drawShape(paint, circleAt(c));
        return;
    }
    // The circle closes where its tangent runs on: no join reaches past half the stroke's width.
    std::optional<Rect> reach;
    if (paint.style == PaintingStyle::fill)
        reach = Rect::fromCircle(Offset {}, std::abs(radius));
    else if (paint.strokeWidth > 0)
        reach = Rect::fromCircle(Offset {}, std::abs(radius) + paint.strokeWidth / 2);
    const Offset origin {};
    const AnchoredShape anchored { c, { 2, radius }, circleAt(origin), reach };
    drawShape(paint, circleAt(c), nullptr, &anchored);
}

void Canvas::drawRect(const Rect& r, const Paint& paint)
{
    // A fill that lies wholly beside the pixels that are drawn (or that matter) changes none of them; a window's
    // boxes far from a small repainted region cost nothing then. Its ink is still recorded, by drawing it.
    if (paint.style == PaintingStyle::fill && !blurs(paint) && !m_ink) {
        const Rect drawn = m_interest.value_or(
            Rect::fromLTWH(m_device.x, m_device.y, m_target.width(), m_target.height()));
        // Anti-aliased edges reach into the pixel beside them.
        const Rect box = deviceBox(m_cr, r).inflate(1);
        if (box.right <= drawn.left || box.left >= drawn.right || box.bottom <= drawn.top || box.top >= drawn.bottom) {
            // As a drawing does, so that what is drawn next takes the same way through Cairo.
            m_target.prepareForDrawing();
            return;
        }
    }
    drawShape(paint, [&](cairo_t* cr) { cairo_rectangle(cr, r.left, r.top, r.width(), r.height()); });
}

void Canvas::drawRRect(const RRect& rr, const Paint& paint)
{
    Path path;
    path.addRRect(rr);
    drawPath(path, paint);
}

void Canvas::recordInk(const Rect& r, double margin)
{
    if (!m_ink || r.isEmpty())
        return;
    const Rect device = deviceBox(m_cr, r).inflate(margin);
    recordDeviceInk(device.left, device.top, device.right, device.bottom);
}

void Canvas::recordDeviceInk(double x0, double y0, double x1, double y1)
{
    // Anti-aliasing touches only the pixels the geometry covers in part; one more pixel absorbs rounding.
    if (m_ink)
        m_ink->addBox(Rect::fromLTRB(std::floor(x0) - 1, std::floor(y0) - 1, std::ceil(x1) + 1, std::ceil(y1) + 1));
}

std::optional<Rect> Canvas::recordPathInk(
    const Paint& paint, const std::function<void(cairo_t*)>& emit, InkCover& into)
{
    cairo_save(m_cr);
    cairo_new_path(m_cr);
    emit(m_cr);
    const bool stroke = paint.style == PaintingStyle::stroke;
    double reach = 1; // anti-aliasing
    if (stroke) {
        applyStroke(m_cr, paint);
        // The pen is the circle of the line width in user space: in device space at most the matrix's largest
        // stretch times its radius. Square caps reach their corners, miters as far as the limit lets them.
        cairo_matrix_t m;
        cairo_get_matrix(m_cr, &m);
        const double a = m.xx * m.xx + m.xy * m.xy + m.yx * m.yx + m.yy * m.yy;
        const double det = m.xx * m.yy - m.xy * m.yx;
        const double stretch = std::sqrt((a + std::sqrt(std::max(0.0, a * a - 4 * det * det))) / 2);
        double factor = paint.strokeCap == StrokeCap::square ? M_SQRT2 : 1.0;
        if (paint.strokeJoin == StrokeJoin::miter)
            factor = std::max(factor, paint.strokeMiterLimit);
        reach += cairo_get_line_width(m_cr) / 2 * factor * stretch;
    }
    cairo_path_t* flat = cairo_copy_path_flat(m_cr);
    std::vector<InkCover::Edge> edges;
    Offset start, current;
    bool open = false;
    std::optional<Rect> extents;
    auto toDevice = [&](double x, double y) {
        cairo_user_to_device(m_cr, &x, &y);
        const Rect at = Rect::fromLTRB(x, y, x, y);
        extents = extents ? extents->expandToInclude(at) : at;
        return Offset { x, y };
    };
    // A fill closes every subpath.
    auto closeSubpath = [&] {
        if (open && !stroke)
            edges.push_back({ current, start });
        open = false;
    };
    for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
        const cairo_path_data_t& d = flat->data[i];
        switch (d.header.type) {
        case CAIRO_PATH_MOVE_TO:
            closeSubpath();
            start = current = toDevice(flat->data[i + 1].point.x, flat->data[i + 1].point.y);
            open = true;
            if (stroke)
                into.addSegment(start, start, reach); // a lone point may still get caps
            break;
        case CAIRO_PATH_LINE_TO: {
            const Offset to = toDevice(flat->data[i + 1].point.x, flat->data[i + 1].point.y);
            if (stroke)
                into.addSegment(current, to, reach);
            else
                edges.push_back({ current, to });
            current = to;
            break;
        }
        case CAIRO_PATH_CLOSE_PATH:
            if (stroke)
                into.addSegment(current, start, reach);
            closeSubpath();
            current = start;
            break;
        case CAIRO_PATH_CURVE_TO:
            break; // not in a flattened path
        }
    }
    closeSubpath();
    cairo_path_destroy(flat);
    cairo_new_path(m_cr);
    cairo_restore(m_cr);
    if (extents)
        extents = extents->inflate(reach);
    if (stroke || edges.empty())
        return extents;
    Rect box = Rect::fromPoints(edges[0].from, edges[0].to);
    for (const auto& e : edges) {
        into.addSegment(e.from, e.to, reach);
        box = box.expandToInclude(Rect::fromPoints(e.from, e.to));
    }
    into.addInterior(edges, box);
    return extents;
}

void Canvas::drawImageRect(const Image& image, const Rect& source, const Rect& destination, const Paint& paint)
{
    if (source.width() <= 0 || source.height() <= 0 || destination.width() <= 0 || destination.height() <= 0)
        return;
    // A source reaching past the image is cut to it, and the destination shrinks with it in proportion.
    Rect src = Rect::fromLTRB(std::max(source.left, 0.0), std::max(source.top, 0.0),
        std::min(source.right, static_cast<double>(image.width())),
        std::min(source.bottom, static_cast<double>(image.height())));
    if (src.isEmpty())
        return;
    if (m_coverage)
        m_coverage->markIncomplete();
    m_target.prepareForDrawing();
    double sx = destination.width() / source.width(), sy = destination.height() / source.height();
    Rect dst = Rect::fromLTRB(destination.left + (src.left - source.left) * sx,
        destination.top + (src.top - source.top) * sy, destination.left + (src.right - source.left) * sx,
        destination.top + (src.bottom - source.top) * sy);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image.cairoSurface());
    cairo_matrix_t m;
    cairo_matrix_init_translate(&m, src.left, src.top);
    cairo_matrix_scale(&m, src.width() / dst.width(), src.height() / dst.height());
    cairo_matrix_translate(&m, -dst.left, -dst.top);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    recordInk(dst);
    cairo_save(m_cr);
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, dst.left, dst.top, dst.width(), dst.height());
    cairo_clip(m_cr);
    cairo_set_source(m_cr, pattern);
    cairo_paint_with_alpha(m_cr, paint.color.opacity());
    cairo_restore(m_cr);
    cairo_pattern_destroy(pattern);
}

}
