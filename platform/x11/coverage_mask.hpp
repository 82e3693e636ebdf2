#pragma once

#include "platform/x11/display.hpp"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace inkvane::x11 {

// Which pixels of a window's contents show anything (premultiplied pixels that are not all zero), a bit a pixel, so
// that a window cut to its pixels learns from each new look of an area which rectangles it gains and which it loses,
// without scanning more than that area. Rectangles come in X's YX-banded order: bands top to bottom, each a run of rows
// with the same spans, left to right within it.
class CoverageMask {
public:
    struct Change {
        std::vector<PixelRect> added;
        std::vector<PixelRect> removed;
        bool empty() const { return added.empty() && removed.empty(); }
    };

    // width x height pixels, none covered.
    void reset(int width, int height);
    int width() const { return m_width; }
    int height() const { return m_height; }

    // Takes the new look of area (clipped to the mask) from pixels of the mask's size: premultiplied ARGB words,
    // stride words a row.
    Change update(std::uint32_t const* pixels, std::size_t stride, PixelRect area);
    // Every covered pixel.
    std::vector<PixelRect> rectangles() const;

private:
    using Spans = std::vector<std::pair<int, int>>; // [begin, end) of each run of set bits in a row

    std::uint64_t* row(int y) { return m_bits.data() + static_cast<std::size_t>(y) * m_wordsPerRow; }

    int m_width = 0;
    int m_height = 0;
    std::size_t m_wordsPerRow = 0;
    std::vector<std::uint64_t> m_bits;
    // Scratch rows of the words gained and lost, and of a row's coverage, kept from one update to the next.
    std::vector<std::uint64_t> m_added;
    std::vector<std::uint64_t> m_removed;
    std::vector<std::uint64_t> m_row;
};

} // namespace inkvane::x11
