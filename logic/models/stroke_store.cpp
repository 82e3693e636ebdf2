#include "logic/models/stroke_store.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

namespace inkvane {

namespace {

bool isLineOrArrow(Stroke const& s) { return s.tool == Tools::line || s.tool == Tools::arrows; }

double distToSegment(Offset p, Offset a, Offset b)
{
    Offset const ab = b - a;
    double const len2 = ab.distanceSquared();
    if (len2 == 0)
        return (p - a).distance();
    Offset const ap = p - a;
    double const t = std::clamp((ap.dx * ab.dx + ap.dy * ab.dy) / len2, 0.0, 1.0);
    return (p - (a + ab * t)).distance();
}

double arrowHeadSize(double width, Offset a, Offset b) { return std::max(1.5 * width, 0.08 * (b - a).distance()); }

bool isPointInArrowhead(Offset p, Offset tip, Offset tail, double headSize, double tolerance)
{
    constexpr double kWingAngle = std::numbers::pi / 5;
    double const theta = std::atan2(tip.dy - tail.dy, tip.dx - tail.dx);
    Offset const wing1 = tip - Offset {std::cos(theta - kWingAngle), std::sin(theta - kWingAngle)} * headSize;
    Offset const wing2 = tip - Offset {std::cos(theta + kWingAngle), std::sin(theta + kWingAngle)} * headSize;
    return distToSegment(p, tip, wing1) <= tolerance || distToSegment(p, tip, wing2) <= tolerance;
}

// The line and arrow test of the hit test (tolerance 10) and of the eraser (tolerance 20): the shaft, then the head
// at the end, then for a two-sided arrow the head at the start.
bool isTouchingLineOrArrow(Stroke const& s, Offset p, double tolerance)
{
    if (s.points.size() < 2)
        return false;
    Offset const a = s.points.front();
    Offset const b = s.points.back();
    double const w = s.width;
    if (distToSegment(p, a, b) <= w / 2 + tolerance)
        return true;
    if (s.tool != Tools::arrows)
        return false;
    double const headSize = arrowHeadSize(w, a, b);
    if (isPointInArrowhead(p, b, a, headSize, tolerance))
        return true;
    return s.twoSidedArrow.value_or(false) && isPointInArrowhead(p, a, b, headSize, tolerance);
}

// Whether p lies in r grown by `margin`, edges included: the quick rejection before an exact distance test.
bool isNear(Rect const& r, Offset p, double margin)
{
    return p.dx >= r.left - margin && p.dx <= r.right + margin && p.dy >= r.top - margin && p.dy <= r.bottom + margin;
}

// Everything the shaft and the arrowheads of a line or arrow can reach at tolerance 0.
Rect segmentReach(Stroke const& s)
{
    if (s.points.size() < 2)
        return Rect::zero();
    Offset const a = s.points.front(), b = s.points.back();
    double margin = s.width / 2;
    if (s.tool == Tools::arrows)
        margin = std::max(margin, arrowHeadSize(s.width, a, b));
    return Rect::fromPoints(a, b).inflate(margin);
}

bool anyPointWithin(Stroke const& s, Offset p, double radius)
{
    return std::any_of(s.points.begin(), s.points.end(), [&](Offset q) { return (q - p).distance() <= radius; });
}

// The eraser's shape test: near any edge of the shape's box, or inside it.
bool isTouchingShape(Stroke const& s, Offset p)
{
    if (s.tool != Tools::shapes || !s.startPosition || !s.endPosition)
        return false;
    Rect const r = Rect::fromPoints(*s.startPosition, *s.endPosition);
    double const limit = s.width / 2 + StrokeStore::kEraserRadius;
    Offset const corners[] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
    for (int i = 0; i < 4; ++i) {
        if (distToSegment(p, corners[i], corners[(i + 1) % 4]) <= limit)
            return true;
    }
    return r.contains(p);
}

std::vector<StrokeId> const kNoIds;

} // namespace

StrokeMap::const_iterator& StrokeMap::const_iterator::operator++()
{
    if (++m_offset == (*m_chunks)[m_chunk]->size()) {
        ++m_chunk;
        m_offset = 0;
    }
    return *this;
}

StrokeMap::const_iterator& StrokeMap::const_iterator::operator--()
{
    if (m_offset == 0)
        m_offset = (*m_chunks)[--m_chunk]->size();
    --m_offset;
    return *this;
}

StrokeMap::const_iterator StrokeMap::const_iterator::operator-(difference_type n) const
{
    auto it = *this;
    for (; n > 0; --n)
        --it;
    return it;
}

std::size_t StrokeMap::chunkOf(StrokeId id) const
{
    // The last chunk whose first id is not above `id`.
    auto it = std::upper_bound(m_chunks.begin(), m_chunks.end(), id,
        [](StrokeId value, std::shared_ptr<Chunk> const& c) { return value < c->front().id; });
    return it == m_chunks.begin() ? 0 : static_cast<std::size_t>(it - m_chunks.begin()) - 1;
}

StrokeMap::Entry const* StrokeMap::findEntry(StrokeId id) const
{
    if (m_chunks.empty())
        return nullptr;
    Chunk const& chunk = *m_chunks[chunkOf(id)];
    auto it
        = std::lower_bound(chunk.begin(), chunk.end(), id, [](Entry const& e, StrokeId value) { return e.id < value; });
    return it != chunk.end() && it->id == id ? &*it : nullptr;
}

StrokePtr StrokeMap::find(StrokeId id) const
{
    Entry const* e = findEntry(id);
    return e ? e->stroke : nullptr;
}

StrokeMap::Chunk& StrokeMap::own(std::size_t chunk)
{
    auto& held = m_chunks[chunk];
    if (held.use_count() > 1) {
        auto copy = std::make_shared<Chunk>();
        // The last chunk grows in place until full.
        copy->reserve(chunk + 1 == m_chunks.size() ? kChunkSize : held->size());
        copy->assign(held->begin(), held->end());
        held = std::move(copy);
    }
    return *held;
}

StrokeMap::Entry const& StrokeMap::append(StrokeId id, StrokePtr stroke, Rect bounds)
{
    if (m_chunks.empty() || m_chunks.back()->size() >= kChunkSize) {
        m_chunks.push_back(std::make_shared<Chunk>());
        m_chunks.back()->reserve(kChunkSize);
    }
    Chunk& chunk = own(m_chunks.size() - 1);
    chunk.push_back({id, std::move(stroke), bounds});
    ++m_size;
    return chunk.back();
}

StrokePtr StrokeMap::erase(StrokeId id)
{
    if (!findEntry(id))
        return nullptr;
    std::size_t const at = chunkOf(id);
    Chunk& chunk = own(at);
    auto it
        = std::lower_bound(chunk.begin(), chunk.end(), id, [](Entry const& e, StrokeId value) { return e.id < value; });
    StrokePtr removed = std::move(it->stroke);
    chunk.erase(it);
    if (chunk.empty())
        m_chunks.erase(m_chunks.begin() + static_cast<std::ptrdiff_t>(at));
    --m_size;
    return removed;
}

bool operator==(StrokeMap const& a, StrokeMap const& b)
{
    if (a.m_size != b.m_size)
        return false;
    bool same = true;
    auto differs = [&](StrokeMap::Entry const&) { same = false; };
    StrokeMap::diff(a, b, differs, differs);
    return same;
}

void StrokeMap::diff(StrokeMap const& before, StrokeMap const& after, std::function<void(Entry const&)> const& gone,
    std::function<void(Entry const&)> const& came)
{
    std::vector<Entry const*> added;
    auto a = before.begin(), b = after.begin();
    auto const aEnd = before.end(), bEnd = after.end();
    while (a != aEnd || b != bEnd) {
        // A chunk both maps hold, entered at its start in both, is the same entries.
        if (a != aEnd && b != bEnd && a.m_offset == 0 && b.m_offset == 0
            && before.m_chunks[a.m_chunk] == after.m_chunks[b.m_chunk]) {
            ++a.m_chunk;
            ++b.m_chunk;
            continue;
        }
        if (b == bEnd || (a != aEnd && a->id < b->id)) {
            gone(*a++);
        } else if (a == aEnd || b->id < a->id) {
            added.push_back(&*b++);
        } else {
            if (a->stroke != b->stroke) {
                gone(*a);
                added.push_back(&*b);
            }
            ++a;
            ++b;
        }
    }
    for (Entry const* e : added)
        came(*e);
}

StrokeStore::StrokeStore()
    : m_strokes(std::make_shared<StrokeMap>())
{
}

StrokeMap& StrokeStore::mutableStrokes()
{
    // Snapshots share the map; the first edit after a snapshot gives the store a copy of its own.
    if (m_strokes.use_count() > 1)
        m_strokes = std::make_shared<StrokeMap>(*m_strokes);
    return *m_strokes;
}

void StrokeStore::addStroke(StrokePtr stroke)
{
    assert(stroke);
    StrokeId const id = m_nextId++;
    Rect const bounds = stroke->bounds();
    index(mutableStrokes().append(id, std::move(stroke), bounds));
    notifyListeners();
}

void StrokeStore::removeStroke(StrokeId id)
{
    StrokeMap::Entry const* entry = m_strokes->findEntry(id);
    if (!entry)
        return;
    unindex(*entry);
    mutableStrokes().erase(id);
    notifyListeners();
}

void StrokeStore::clear()
{
    m_strokes = std::make_shared<StrokeMap>();
    m_grid.clear();
    m_segments.clear();
    m_nextId = 0;
    notifyListeners();
}

std::vector<StrokePtr> StrokeStore::strokes() const
{
    std::vector<StrokePtr> list;
    list.reserve(m_strokes->size());
    for (auto const& e : *m_strokes)
        list.push_back(e.stroke);
    return list;
}

void StrokeStore::restore(StrokeStoreSnapshot const& snapshot)
{
    // The grid is a function of the map alone, so it is brought from the map held to the snapshot's by what differs
    // between the two: an undo or a redo costs what the step changed, not what is stored.
    auto next = snapshot.strokes ? std::const_pointer_cast<StrokeMap>(snapshot.strokes) : std::make_shared<StrokeMap>();
    if (next != m_strokes) {
        StrokeMap::diff(
            *m_strokes, *next, [this](StrokeMap::Entry const& e) { unindex(e); },
            [this](StrokeMap::Entry const& e) { index(e); });
        m_strokes = std::move(next);
    }
    m_nextId = snapshot.nextId;
    notifyListeners();
}

std::vector<GridCell> StrokeStore::cellsForRect(Rect const& rect)
{
    auto const cell = [](double v) { return static_cast<std::int64_t>(std::floor(v / kCellSize)); };
    std::int64_t const left = cell(rect.left), right = cell(rect.right);
    std::int64_t const top = cell(rect.top), bottom = cell(rect.bottom);
    std::vector<GridCell> cells;
    if (right >= left && bottom >= top)
        cells.reserve(static_cast<std::size_t>((right - left + 1) * (bottom - top + 1)));
    for (std::int64_t y = top; y <= bottom; ++y) {
        for (std::int64_t x = left; x <= right; ++x)
            cells.push_back({x, y});
    }
    return cells;
}

void StrokeStore::index(StrokeMap::Entry const& e)
{
    // Every list is in id order, which is insertion order: an addition appends, a restore may put an id back
    // between others.
    for (GridCell c : cellsForRect(e.bounds.inflate(e.stroke->width))) {
        auto& ids = m_grid[c];
        if (ids.empty() || ids.back() < e.id)
            ids.push_back(e.id);
        else
            ids.insert(std::lower_bound(ids.begin(), ids.end(), e.id), e.id);
    }
    if (isLineOrArrow(*e.stroke)) {
        auto at = std::lower_bound(
            m_segments.begin(), m_segments.end(), e.id, [](Segment const& s, StrokeId value) { return s.id < value; });
        m_segments.insert(at, {e.id, e.stroke, segmentReach(*e.stroke)});
    }
}

void StrokeStore::unindex(StrokeMap::Entry const& e)
{
    StrokeId const id = e.id;
    if (isLineOrArrow(*e.stroke)) {
        auto pos = std::lower_bound(
            m_segments.begin(), m_segments.end(), id, [](Segment const& s, StrokeId value) { return s.id < value; });
        if (pos != m_segments.end() && pos->id == id)
            m_segments.erase(pos);
    }
    for (GridCell c : cellsForRect(e.bounds.inflate(e.stroke->width))) {
        auto it = m_grid.find(c);
        if (it == m_grid.end())
            continue;
        auto& ids = it->second;
        auto pos = std::lower_bound(ids.begin(), ids.end(), id);
        if (pos != ids.end() && *pos == id)
            ids.erase(pos);
        if (ids.empty())
            m_grid.erase(it);
    }
}

std::vector<StrokeId> const& StrokeStore::idsInCell(GridCell cell) const
{
    auto it = m_grid.find(cell);
    return it == m_grid.end() ? kNoIds : it->second;
}

std::vector<StrokeId> StrokeStore::queryByBounds(Rect const& rect) const
{
    std::vector<StrokeId> all;
    for (GridCell c : cellsForRect(rect)) {
        auto const& ids = idsInCell(c);
        all.insert(all.end(), ids.begin(), ids.end());
    }
    // Keep each id at its first occurrence, without a node allocation per id.
    std::vector<StrokeId> sorted = all;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<bool> emitted(sorted.size());
    std::vector<StrokeId> result;
    result.reserve(sorted.size());
    for (StrokeId id : all) {
        auto slot = std::lower_bound(sorted.begin(), sorted.end(), id) - sorted.begin();
        if (!emitted[slot]) {
            emitted[slot] = true;
            result.push_back(id);
        }
    }
    return result;
}

std::optional<StrokeId> StrokeStore::findSegmentAt(Offset point, double tolerance) const
{
    for (auto const& segment : m_segments) {
        if (isNear(segment.reach, point, tolerance) && isTouchingLineOrArrow(*segment.stroke, point, tolerance))
            return segment.id;
    }
    return std::nullopt;
}

std::optional<StrokeId> StrokeStore::findStrokeAt(Offset point) const
{
    if (auto id = findSegmentAt(point, kHitTolerance))
        return id;
    for (StrokeId id : queryByBounds(Rect::fromCenter(point, 2 * kHitTolerance, 2 * kHitTolerance))) {
        StrokeMap::Entry const* e = m_strokes->findEntry(id);
        if (!e || isLineOrArrow(*e->stroke))
            continue;
        Stroke const& stroke = *e->stroke;
        bool hit = false;
        if (stroke.tool == Tools::text && stroke.text)
            hit = e->bounds.contains(point);
        else if (stroke.tool == Tools::shapes)
            hit = stroke.startPosition && stroke.endPosition
                && Rect::fromPoints(*stroke.startPosition, *stroke.endPosition).contains(point);
        else
            hit = isNear(e->bounds, point, kHitTolerance) && anyPointWithin(stroke, point, kHitTolerance);
        if (hit)
            return id;
    }
    return std::nullopt;
}

void StrokeStore::removeWithinRadius(Offset point)
{
    std::vector<StrokeId> const candidates
        = queryByBounds(Rect::fromCenter(point, 2 * kEraserRadius, 2 * kEraserRadius));

    std::vector<StrokeId> hits;
    for (auto const& segment : m_segments) {
        if (isNear(segment.reach, point, kEraserRadius) && isTouchingLineOrArrow(*segment.stroke, point, kEraserRadius))
            hits.push_back(segment.id);
    }
    for (StrokeId id : hits)
        removeStroke(id);

    // Every line and arrow was settled by the scan above.
    for (StrokeId id : candidates) {
        StrokeMap::Entry const* e = m_strokes->findEntry(id);
        if (!e || isLineOrArrow(*e->stroke))
            continue;
        Stroke const& stroke = *e->stroke;
        bool const hit = stroke.tool == Tools::shapes
            ? isTouchingShape(stroke, point)
            : isNear(e->bounds, point, kEraserRadius) && anyPointWithin(stroke, point, kEraserRadius);
        if (hit)
            removeStroke(id);
    }
}

} // namespace inkvane
