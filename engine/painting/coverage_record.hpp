#pragma once

#include "engine/painting/color.hpp"
#include "platform/display/pixel_rect.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace inkvane {

// What a drawing did to the device pixels, kept so that it can be done again at any of them without rasterising:
// the shapes it drew in a solid colour, in order, each as its colour and its coverage of the device pixels as Cairo
// rasterised it. Coverage is kept by rows as runs of covered pixels (uncovered ones left out, a stretch of one value
// kept once), so that a long thin stroke costs about its area, not its box.
class CoverageRecord {
public:
    // `count` pixels of a row from column x: covered as `cover` says, or each by `value` where cover is null.
    struct Run {
        int x;
        int count;
        uint8_t const* cover;
        uint8_t value;
    };

    // False once something was drawn that the record could not keep (text, images, blurs, a shape that the device's
    // edge or a clip cuts): it then does not stand for the drawing.
    bool complete() const { return m_complete; }
    void markIncomplete() { m_complete = false; }

    size_t shapeCount() const { return m_shapes.size(); }
    Color color(size_t shape) const { return m_shapes[shape].color; }
    PixelRect box(size_t shape) const { return m_shapes[shape].box; }
    // The memory the record holds.
    size_t bytes() const;

    // Keeps a shape's coverage from 8-bit pixels: `pixels` holds the device pixel (box.left(), box.top()), its rows
    // `stride` bytes apart. Only the pixels within `within` (boxes inside `box`, sorted by their top and then by
    // their left, those of equal tops on the same rows and apart) are read; all others count as uncovered.
    void addShape(Color color, PixelRect box, uint8_t const* pixels, int stride, std::vector<PixelRect> const& within);
    // Gives up spare room: a record kept for long holds what it keeps and no more.
    void compact();

    // Calls run(y, Run) for every covered run of the shape within the boxes, row by row from the top, left to right.
    // The boxes are sorted by their top and then by their left, those of equal tops on the same rows and apart (as
    // runs of tiles are): each row is read once for all boxes on it.
    template <typename RunFn> void forEachRun(size_t shape, std::vector<PixelRect> const& within, RunFn&& run) const
    {
        Shape const& s = m_shapes[shape];
        for (size_t first = 0; first < within.size();) {
            size_t last = first + 1; // the boxes on the rows of `first`
            while (last < within.size() && within[last].top() == within[first].top())
                ++last;
            int const top = std::max(within[first].top(), s.box.top());
            int const bottom = std::min(within[first].bottom(), s.box.bottom());
            // Only the boxes that reach into the shape's columns.
            size_t from = first, to = last;
            while (from < to && within[from].right() <= s.box.left())
                ++from;
            while (to > from && within[to - 1].left() >= s.box.right())
                --to;
            if (within[first].top() >= s.box.bottom())
                return;
            if (from < to && top < bottom) {
                size_t at = rowStart(s, top - s.box.top());
                for (int y = top; y < bottom; ++y) {
                    const size_t length = m_rowLengths[s.firstRow + static_cast<size_t>(y - s.box.top())];
                    forEachRunOfRow(
                        s, y, m_runs.data() + at, m_runs.data() + at + length, &within[from], &within[to], run);
                    at += length;
                }
            }
            first = last;
        }
    }

private:
    static constexpr uint8_t kRepeated = 0x80;
    static constexpr uint8_t kLongLength = 0x40;
    static constexpr uint8_t kShortLength = 0x3F;
    void putRun(int skip, int length, bool repeated);
    struct Shape;
    static constexpr int kBlockRows = 32;
    // Where the shape's row (counted from its top) starts in m_runs.
    size_t rowStart(Shape const& s, int row) const
    {
        size_t at = m_blockStarts[s.firstBlock + static_cast<size_t>(row / kBlockRows)];
        for (int r = row - row % kBlockRows; r < row; ++r)
            at += m_rowLengths[s.firstRow + static_cast<size_t>(r)];
        return at;
    }
    template <typename RunFn>
    void forEachRunOfRow(Shape const& s, int y, uint8_t const* p, uint8_t const* rowEnd, PixelRect const* box,
        PixelRect const* end, RunFn&& run) const
    {
        int x = s.box.left();
        while (p < rowEnd && box != end) {
            int skip = *p++;
            if (skip & 0x80)
                skip = (skip & 0x7F) << 8 | *p++;
            x += skip;
            bool const repeated = *p & kRepeated;
            int count = *p & kShortLength;
            if (*p++ & kLongLength) {
                uint16_t length;
                std::memcpy(&length, p, 2);
                count = length;
                p += 2;
            }
            // The run's pixels in each box it meets; a box left behind is done with.
            while (box != end && box->right() <= x)
                ++box;
            for (PixelRect const* b = box; b != end && b->left() < x + count; ++b) {
                int const from = std::max(x, b->left()), to = std::min(x + count, b->right());
                if (from < to)
                    run(y, Run {from, to - from, repeated ? nullptr : p + (from - x), repeated ? *p : uint8_t(0)});
            }
            x += count;
            p += repeated ? 1 : count;
        }
    }
    void encodeRow(uint8_t const* row, int from, int to, int& x);

    struct Shape {
        Color color;
        PixelRect box;
        size_t firstRow; // the shape's first entry in m_rowLengths
        size_t firstBlock; // and in m_blockStarts
    };
    std::vector<Shape> m_shapes;
    // For each shape, the bytes of each of its rows in m_runs, and where each block of kBlockRows rows starts there.
    std::vector<uint16_t> m_rowLengths;
    std::vector<uint32_t> m_blockStarts;
    // Each row: runs of the count of uncovered pixels before the run (one byte below 128, else two with the top bit
    // of the first set), a byte with kRepeated set for one value repeated and the length below 64 (else kLongLength
    // set and the length in the next two bytes), then the run's coverage or its one value.
    std::vector<uint8_t> m_runs;
    bool m_complete = true;
};

} // namespace inkvane
