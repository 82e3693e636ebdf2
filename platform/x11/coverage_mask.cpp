#include "platform/x11/coverage_mask.hpp"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace inkvane::x11 {

namespace {

constexpr int kWordBits = 64;

// Collects rows of spans as YX-banded rectangles: a row with the spans of the row right above it deepens that band.
class Bands {
public:
    explicit Bands(std::vector<PixelRect>& out)
        : m_out(out)
    {
    }

    void addRow(int y, std::vector<std::pair<int, int>> const& spans)
    {
        if (spans.empty())
            return;
        bool const same = y == m_bandBottom && spans.size() == m_out.size() - m_bandStart
            && std::equal(spans.begin(), spans.end(), m_out.begin() + static_cast<std::ptrdiff_t>(m_bandStart),
                [](auto const& span, PixelRect const& r) {
                    return span.first == r.left() && span.second == r.right();
                });
        if (same) {
            for (std::size_t i = m_bandStart; i < m_out.size(); ++i) {
                PixelRect const& r = m_out[i];
                m_out[i] = PixelRect::fromLTRB(r.left(), r.top(), r.right(), r.bottom() + 1);
            }
        } else {
            m_bandStart = m_out.size();
            for (auto const& [begin, end] : spans)
                m_out.push_back(PixelRect::fromLTRB(begin, y, end, y + 1));
        }
        m_bandBottom = y + 1;
    }

private:
    std::vector<PixelRect>& m_out;
    std::size_t m_bandStart = 0;
    int m_bandBottom = -1;
};

// The runs of set bits of a row of words, bit i of word w being pixel 64 w + i.
void spansOf(std::uint64_t const* words, std::size_t first, std::size_t last, std::vector<std::pair<int, int>>& spans)
{
    spans.clear();
    int open = -1;
    for (std::size_t w = first; w < last; ++w) {
        std::uint64_t const bits = words[w];
        int const base = static_cast<int>(w) * kWordBits;
        if (bits == (open < 0 ? 0 : ~std::uint64_t {0}))
            continue; // nothing starts or ends in this word
        int pos = 0;
        while (pos < kWordBits) {
            // The next bit that starts a run (a set one) or ends it (a clear one).
            std::uint64_t const rest = (open < 0 ? bits : ~bits) >> pos;
            if (rest == 0)
                break;
            pos += __builtin_ctzll(rest);
            if (open < 0) {
                open = base + pos;
            } else {
                spans.emplace_back(open, base + pos);
                open = -1;
            }
        }
    }
    if (open >= 0)
        spans.emplace_back(open, static_cast<int>(last) * kWordBits);
}

// Sets bit i (of words, 64 bits each, cleared beforehand) where pixel i of count shows anything. A premultiplied
// pixel without alpha is all zero, unless it adds light (which shows as well).
void coverageOf(std::uint32_t const* pixels, int count, std::uint64_t* words)
{
    int i = 0;
#if defined(__SSE2__)
    // Sixteen pixels at a time, skipped at once where all are clear (most of an overlay is); a group never straddles
    // two words.
    __m128i const zero = _mm_setzero_si128();
    for (; i + 16 <= count; i += 16) {
        auto const* p = reinterpret_cast<__m128i const*>(pixels + i);
        __m128i const p0 = _mm_loadu_si128(p), p1 = _mm_loadu_si128(p + 1);
        __m128i const p2 = _mm_loadu_si128(p + 2), p3 = _mm_loadu_si128(p + 3);
        __m128i const any = _mm_or_si128(_mm_or_si128(p0, p1), _mm_or_si128(p2, p3));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) == 0xFFFF)
            continue;
        __m128i const clear = _mm_packs_epi16(_mm_packs_epi32(_mm_cmpeq_epi32(p0, zero), _mm_cmpeq_epi32(p1, zero)),
            _mm_packs_epi32(_mm_cmpeq_epi32(p2, zero), _mm_cmpeq_epi32(p3, zero)));
        auto const shown = ~static_cast<std::uint32_t>(_mm_movemask_epi8(clear)) & 0xFFFFu;
        words[i / kWordBits] |= static_cast<std::uint64_t>(shown) << (i % kWordBits);
    }
#endif
    for (; i < count; ++i)
        words[i / kWordBits] |= static_cast<std::uint64_t>(pixels[i] != 0) << (i % kWordBits);
}

// Bits [from, to) of a word, 0 <= from < to <= 64.
std::uint64_t bitRange(int from, int to)
{
    std::uint64_t const upTo = to == kWordBits ? ~std::uint64_t {0} : (std::uint64_t {1} << to) - 1;
    return upTo & ~((std::uint64_t {1} << from) - 1);
}

} // namespace

void CoverageMask::reset(int width, int height)
{
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    m_wordsPerRow = (static_cast<std::size_t>(m_width) + kWordBits - 1) / kWordBits;
    m_bits.assign(m_wordsPerRow * static_cast<std::size_t>(m_height), 0);
    m_added.assign(m_wordsPerRow, 0);
    m_removed.assign(m_wordsPerRow, 0);
}

CoverageMask::Change CoverageMask::update(std::uint32_t const* pixels, std::size_t stride, PixelRect area)
{
    Change change;
    PixelRect const inside = area.intersection(PixelRect::fromXYWH(0, 0, m_width, m_height));
    if (inside.empty())
        return change;
    int const left = inside.left(), right = inside.right(), top = inside.top(), bottom = inside.bottom();
    std::size_t const firstWord = static_cast<std::size_t>(left) / kWordBits;
    std::size_t const lastWord = (static_cast<std::size_t>(right) + kWordBits - 1) / kWordBits;
    Bands added(change.added), removed(change.removed);
    Spans spans;
    // A row's coverage from the area's left edge on, then shifted to the mask's words.
    int const shift = left % kWordBits;
    m_row.resize(lastWord - firstWord + 1);
    // The area's bits in its first and last words; the words between are whole.
    std::uint64_t const firstBits
        = bitRange(shift, std::min(right - static_cast<int>(firstWord) * kWordBits, kWordBits));
    std::uint64_t const lastBits = bitRange(std::max(left - static_cast<int>(lastWord - 1) * kWordBits, 0),
        right - static_cast<int>(lastWord - 1) * kWordBits);
    for (int y = top; y < bottom; ++y) {
        std::uint64_t* bits = row(y);
        std::fill(m_row.begin(), m_row.end(), 0);
        coverageOf(pixels + static_cast<std::size_t>(y) * stride + left, right - left, m_row.data());
        std::uint64_t gained = 0, lost = 0;
        for (std::size_t w = firstWord; w < lastWord; ++w) {
            std::size_t const k = w - firstWord;
            std::uint64_t const covered
                = (m_row[k] << shift) | (shift && k > 0 ? m_row[k - 1] >> (kWordBits - shift) : 0);
            std::uint64_t const inArea = (w == firstWord ? firstBits : ~std::uint64_t {0})
                & (w + 1 == lastWord ? lastBits : ~std::uint64_t {0});
            std::uint64_t const old = bits[w];
            gained |= m_added[w] = covered & ~old;
            lost |= m_removed[w] = old & inArea & ~covered;
            bits[w] = (old & ~inArea) | covered;
        }
        if (gained) {
            spansOf(m_added.data(), firstWord, lastWord, spans);
            added.addRow(y, spans);
        }
        if (lost) {
            spansOf(m_removed.data(), firstWord, lastWord, spans);
            removed.addRow(y, spans);
        }
    }
    return change;
}

std::vector<PixelRect> CoverageMask::rectangles() const
{
    std::vector<PixelRect> rects;
    Bands bands(rects);
    Spans spans;
    for (int y = 0; y < m_height; ++y) {
        spansOf(m_bits.data() + static_cast<std::size_t>(y) * m_wordsPerRow, 0, m_wordsPerRow, spans);
        bands.addRow(y, spans);
    }
    return rects;
}

} // namespace inkvane::x11
