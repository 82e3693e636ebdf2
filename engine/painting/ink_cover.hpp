#pragma once

#include "engine/painting/geometry.hpp"

#include <cstdint>
#include <vector>

namespace inkvane {

// The device pixels that drawing may have changed, kept as the square tiles of a fixed grid that they touch, and
// only within the surface drawn on. A bounding box alone would make a long diagonal line or a winding pen stroke
// seem to touch everything around it.
class InkCover {
public:
    static constexpr int kTileSize = 32;

    // Everything outside `surface` (device pixels, from the origin) is left out.
    explicit InkCover(Rect surface = {});

    // Marks the tiles that a box of device pixels touches.
    void addBox(Rect const& box);
    // Marks the tiles within `reach` of the segment from a to b.
    void addSegment(Offset a, Offset b, double reach);
    // Marks the tiles whose centre a fill of the edges (non-zero winding) covers, among those inside `box`.
    struct Edge {
        Offset from, to;
    };
    void addInterior(std::vector<Edge> const& edges, Rect const& box);

    // Drops repeated tiles and spare room: a cover kept for long holds each tile once. Drawing marks a tile once for
    // every piece of a path that reaches it.
    void compact();

    bool isEmpty() const;
    // The union of the marked tiles, cut to the surface.
    Rect bounds() const;
    bool overlaps(InkCover const& other) const;
    // Adds the other cover's tiles.
    void merge(InkCover const& other);
    // The marked tiles, cut to the surface, as runs along each row of tiles, top to bottom and left to right.
    std::vector<Rect> runs() const;
    // The tiles that both covers mark, cut to the surface, as runs() gives them.
    std::vector<Rect> sharedRuns(InkCover const& other) const;
    // The rows of tiles in which both covers mark a common tile, as bands as wide as the surface, one for each run
    // of such rows, top to bottom; none when they share no tile.
    std::vector<Rect> sharedRows(InkCover const& other) const;

private:
    void markTiles(int x0, int y0, int x1, int y1);
    void normalize() const;
    Rect tileRect(uint64_t key) const;

    Rect m_surface;
    // Row-major keys of the marked tiles: (row << 32) | column, sorted and unique when m_sorted.
    mutable std::vector<uint64_t> m_tiles;
    mutable bool m_sorted = true;
    // The range of marked columns and rows, kept with the sorted keys, to rule out most overlaps at once.
    mutable int m_columns[2] = {0, -1};
    mutable int m_rows[2] = {0, -1};
};

} // namespace inkvane
