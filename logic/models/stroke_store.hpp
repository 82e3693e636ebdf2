#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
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
// earlier order, so insertion order is id order: ordered iteration and binary-search lookup.
//
// Every undo step keeps a map of its own, so the entries sit in chunks that copies of a map share: a copy costs a
// pointer per chunk, and an edit of a copy copies only the chunk it changes. Memory grows with what was drawn, not
// with steps times strokes.
class StrokeMap {
public:
    struct Entry {
        StrokeId id;
        StrokePtr stroke;
        // The stroke's bounds, measured once: a stored stroke never changes.
        Rect bounds;
    };

    class const_iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = Entry const*;
        using reference = Entry const&;

        const_iterator() = default;
        reference operator*() const { return (*(*m_chunks)[m_chunk])[m_offset]; }
        pointer operator->() const { return &**this; }
        const_iterator& operator++();
        const_iterator operator++(int)
        {
            auto old = *this;
            ++*this;
            return old;
        }
        const_iterator& operator--();
        const_iterator operator--(int)
        {
            auto old = *this;
            --*this;
            return old;
        }
        const_iterator operator-(difference_type n) const;
        friend bool operator==(const_iterator const& a, const_iterator const& b)
        {
            return a.m_chunk == b.m_chunk && a.m_offset == b.m_offset;
        }

    private:
        friend class StrokeMap;
        using Chunks = std::vector<std::shared_ptr<std::vector<Entry>>>;
        const_iterator(Chunks const* chunks, std::size_t chunk, std::size_t offset)
            : m_chunks(chunks)
            , m_chunk(chunk)
            , m_offset(offset)
        {
        }
        Chunks const* m_chunks = nullptr;
        std::size_t m_chunk = 0;
        std::size_t m_offset = 0;
    };

    // Entries a chunk holds at most: a step that appends copies at most this many.
    static constexpr std::size_t kChunkSize = 32;

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const_iterator begin() const { return {&m_chunks, 0, 0}; }
    const_iterator end() const { return {&m_chunks, m_chunks.size(), 0}; }
    StrokePtr find(StrokeId id) const;
    Entry const* findEntry(StrokeId id) const;

    // `id` must be larger than every id held. Returns the entry stored.
    Entry const& append(StrokeId id, StrokePtr stroke, Rect bounds);
    // The removed stroke, or null for an unknown id.
    StrokePtr erase(StrokeId id);

    // Same ids in the same order, each with the identical stroke object.
    friend bool operator==(StrokeMap const& a, StrokeMap const& b);

    // Calls `gone` for every entry of `before` that is not in `after` with the same stroke, then `came` for every
    // entry of `after` that is not in `before`, each in id order; chunks the two share are passed over whole.
    static void diff(StrokeMap const& before, StrokeMap const& after, std::function<void(Entry const&)> const& gone,
        std::function<void(Entry const&)> const& came);

private:
    using Chunk = std::vector<Entry>;
    // The chunk holding `id`, or the one it would go in.
    std::size_t chunkOf(StrokeId id) const;
    // The chunk, copied first when a copy of this map shares it.
    Chunk& own(std::size_t chunk);

    const_iterator::Chunks m_chunks;
    std::size_t m_size = 0;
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
    // Replaces the content with the snapshot's, brings the grid to it and notifies once.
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
    std::vector<StrokeId> queryByBounds(Rect const& rect) const;
    std::optional<StrokeId> findSegmentAt(Offset point, double tolerance) const;

    std::shared_ptr<StrokeMap> m_strokes;
    std::vector<Segment> m_segments;
    std::unordered_map<GridCell, std::vector<StrokeId>, GridCellHash> m_grid;
    StrokeId m_nextId = 0;
};

} // namespace inkvane
