#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/foundation/change_notifier.hpp"
#include "engine/painting/geometry.hpp"
#include "logic/models/stroke.hpp"

namespace inkvane {

using StrokeId = std::int64_t;

// One 64 x 64 point cell of the grid index: column x covers [64x, 64(x + 1)), row y likewise; negatives exist.
struct GridCell {
    std::int64_t x = 0;
    std::int64_t y = 0;
    friend bool operator==(GridCell, GridCell) = default;
};

struct GridCellHash {
    std::size_t operator()(GridCell c) const noexcept
    {
        auto h = static_cast<std::uint64_t>(c.x) * 0x9E3779B97F4A7C15ULL ^ static_cast<std::uint64_t>(c.y);
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

// The stored strokes by id, in insertion order. Ids are handed out in increasing order and a restore brings back an
// earlier order, so insertion order is id order: a sorted vector gives ordered iteration and binary-search lookup.
class StrokeMap {
public:
    struct Entry {
        StrokeId id;
        StrokePtr stroke;
        // The stroke's bounds, measured once: a stored stroke never changes.
        Rect bounds;
    };

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }
    StrokePtr find(StrokeId id) const;
    Entry const* findEntry(StrokeId id) const;

    // `id` must be larger than every id held.
    void append(StrokeId id, StrokePtr stroke, Rect bounds) { m_entries.push_back({id, std::move(stroke), bounds}); }
    // The removed stroke, or null for an unknown id.
    StrokePtr erase(StrokeId id);

    // Same ids in the same order, each with the identical stroke object.
    friend bool operator==(StrokeMap const& a, StrokeMap const& b);

private:
    std::vector<Entry> m_entries;
};

// The store's content at one moment. Never changed after it is made; shares the stroke objects with the store.
struct StrokeStoreSnapshot {
    std::shared_ptr<StrokeMap const> strokes;
    StrokeId nextId = 0;
};

// Every finished mark, under integer ids in painting order, with a grid index of 64-point cells for hit tests and
// the eraser. Runs on the UI loop; listeners are notified synchronously by each edit.
class StrokeStore : public ChangeNotifier {
public:
    static constexpr double kCellSize = 64;
    static constexpr double kHitTolerance = 10;
    static constexpr double kEraserRadius = 20;

    StrokeStore();

    void addStroke(StrokePtr stroke);
    // Unknown ids change and notify nothing.
    void removeStroke(StrokeId id);
    void clear();

    // The stored strokes in painting order (a new list).
    std::vector<StrokePtr> strokes() const;
    StrokeMap const& strokesById() const { return *m_strokes; }
    std::size_t size() const { return m_strokes->size(); }
    StrokeId nextId() const { return m_nextId; }

    StrokeStoreSnapshot snapshot() const { return {m_strokes, m_nextId}; }
    // Replaces the content with the snapshot's, rebuilds the grid and notifies once.
    void restore(StrokeStoreSnapshot const& snapshot);

    // The id of the stroke under the point, for the text tool. Lines and arrows come first, in painting order;
    // then the other strokes near the point in grid order, so among overlapping strokes the hit one is not
    // necessarily the topmost.
    std::optional<StrokeId> findStrokeAt(Offset point) const;
    // The eraser: removes every stroke within reach of the point, lines and arrows first.
    void removeWithinRadius(Offset point);

    // The grid's cells of a rectangle, row by row from the top, left to right within a row.
    static std::vector<GridCell> cellsForRect(Rect const& rect);
    // The ids indexed in a cell, in insertion order; empty for a cell with none.
    std::vector<StrokeId> const& idsInCell(GridCell cell) const;
    std::size_t cellCount() const { return m_grid.size(); }

private:
    // A line or an arrow, which hit tests check by a scan in painting order rather than through the grid.
    struct Segment {
        StrokeId id;
        StrokePtr stroke;
        // Where the shaft and heads can reach, before the tolerance: no hit lies farther out than that.
        Rect reach;
    };

    StrokeMap& mutableStrokes();
    void index(StrokeMap::Entry const& entry);
    void unindex(StrokeMap::Entry const& entry);
    void rebuildIndex();
    std::vector<StrokeId> queryByBounds(Rect const& rect) const;
    std::optional<StrokeId> findSegmentAt(Offset point, double tolerance) const;

    std::shared_ptr<StrokeMap> m_strokes;
    std::vector<Segment> m_segments;
    std::unordered_map<GridCell, std::vector<StrokeId>, GridCellHash> m_grid;
    StrokeId m_nextId = 0;
};

} // namespace inkvane
