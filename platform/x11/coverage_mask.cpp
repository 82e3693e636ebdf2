#include "platform/x11/coverage_mask.hpp"

#include <algorithm>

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
                [](auto const& span, PixelRect const& r) { return span.first == r.x && span.second == r.x + r.width; });
        if (same) {
            for (std::size_t i = m_bandStart; i < m_out.size(); ++i)
                ++m_out[i].height;
        } else {
            m_bandStart = m_out.size();
            for (auto const& [begin, end] : spans)
                m_out.push_back({begin, y, end - begin, 1});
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

// Bit i set where pixel begin + i has a non-zero alpha, for up to 64 pixels.
std::uint64_t coverageOf(std::uint32_t const* pixels, int count)
{
    // Most of an overlay is clear: the test of all the pixels at once (which the compiler vectorises) skips them.
    std::uint32_t any = 0;
    for (int i = 0; i < count; ++i)
        any |= pixels[i];
    if ((any >> 24) == 0)
        return 0;
    std::uint64_t bits = 0;
    for (int i = 0; i < count; ++i)
        bits |= static_cast<std::uint64_t>((pixels[i] >> 24) != 0) << i;
    return bits;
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
    int const left = std::clamp(area.x, 0, m_width), right = std::clamp(area.x + area.width, left, m_width);
    int const top = std::clamp(area.y, 0, m_height), bottom = std::clamp(area.y + area.height, top, m_height);
    if (left == right || top == bottom)
        return change;
    std::size_t const firstWord = static_cast<std::size_t>(left) / kWordBits;
    std::size_t const lastWord = (static_cast<std::size_t>(right) + kWordBits - 1) / kWordBits;
    Bands added(change.added), removed(change.removed);
    Spans spans;
    for (int y = top; y < bottom; ++y) {
        std::uint64_t* bits = row(y);
        std::uint32_t const* line = pixels + static_cast<std::size_t>(y) * stride;
        bool gained = false, lost = false;
        for (std::size_t w = firstWord; w < lastWord; ++w) {
            int const base = static_cast<int>(w) * kWordBits;
            int const from = std::max(left, base), to = std::min(right, base + kWordBits);
            std::uint64_t const covered = coverageOf(line + from, to - from) << (from - base);
            std::uint64_t const inArea = bitRange(from - base, to - base);
            std::uint64_t const old = bits[w];
            m_added[w] = covered & ~old;
            m_removed[w] = old & inArea & ~covered;
            gained |= m_added[w] != 0;
            lost |= m_removed[w] != 0;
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
