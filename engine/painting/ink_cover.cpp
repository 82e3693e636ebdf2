#include "engine/painting/ink_cover.hpp"

#include <algorithm>
#include <cmath>

namespace inkvane {

namespace {

constexpr double kTile = InkCover::kTileSize;

uint64_t keyOf(int column, int row) { return (static_cast<uint64_t>(row) << 32) | static_cast<uint32_t>(column); }
int rowOf(uint64_t key) { return static_cast<int>(key >> 32); }
int columnOf(uint64_t key) { return static_cast<int>(key & 0xFFFFFFFFu); }

bool finite(Offset p) { return std::isfinite(p.dx) && std::isfinite(p.dy); }

} // namespace

InkCover::InkCover(Rect surface)
    : m_surface(surface)
{
}

void InkCover::markTiles(int x0, int y0, int x1, int y1)
{
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            m_tiles.push_back(keyOf(x, y));
    m_sorted = false;
}

void InkCover::addBox(Rect const& box)
{
    double const l = std::max(box.left, m_surface.left), t = std::max(box.top, m_surface.top);
    double const r = std::min(box.right, m_surface.right), b = std::min(box.bottom, m_surface.bottom);
    if (!(l < r && t < b)) // also when a side is not a number
        return;
    markTiles(static_cast<int>(std::floor(l / kTile)), static_cast<int>(std::floor(t / kTile)),
        static_cast<int>(std::ceil(r / kTile)) - 1, static_cast<int>(std::ceil(b / kTile)) - 1);
}

void InkCover::addSegment(Offset a, Offset b, double reach)
{
    if (!finite(a) || !finite(b) || !std::isfinite(reach)) {
        addBox(m_surface); // nothing sound can be said
        return;
    }
    // Only the part within reach of the surface matters (Liang-Barsky against the grown surface).
    const Rect area = m_surface.inflate(reach);
    const Offset d = b - a;
    double t0 = 0, t1 = 1;
    double const p[4] = {-d.dx, d.dx, -d.dy, d.dy};
    double const q[4] = {a.dx - area.left, area.right - a.dx, a.dy - area.top, area.bottom - a.dy};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return;
            continue;
        }
        double const t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    if (t0 > t1)
        return;
    const Offset from = a + d * t0, to = a + d * t1;
    // Pieces of half a tile, each marked by its box grown by the reach.
    int const pieces = std::max(1, static_cast<int>(std::ceil((to - from).distance() / (kTile / 2))));
    for (int i = 0; i < pieces; ++i) {
        const Offset p0 = from + (to - from) * (static_cast<double>(i) / pieces);
        const Offset p1 = from + (to - from) * (static_cast<double>(i + 1) / pieces);
        addBox(Rect::fromPoints(p0, p1).inflate(reach));
    }
}

void InkCover::addInterior(std::vector<Edge> const& edges, Rect const& box)
{
    double const l = std::max(box.left, m_surface.left), t = std::max(box.top, m_surface.top);
    double const r = std::min(box.right, m_surface.right), b = std::min(box.bottom, m_surface.bottom);
    if (!(l < r && t < b))
        return;
    int const x0 = static_cast<int>(std::floor(l / kTile)), x1 = static_cast<int>(std::ceil(r / kTile)) - 1;
    int const y0 = static_cast<int>(std::floor(t / kTile)), y1 = static_cast<int>(std::ceil(b / kTile)) - 1;
    // Along the line through each row's tile centres, the winding number changes only where an edge crosses it.
    std::vector<std::pair<double, int>> crossings;
    for (int row = y0; row <= y1; ++row) {
        double const y = (row + 0.5) * kTile;
        crossings.clear();
        for (Edge const& e : edges) {
            if (e.from.dy <= y && y < e.to.dy)
                crossings.push_back({e.from.dx + (y - e.from.dy) * (e.to.dx - e.from.dx) / (e.to.dy - e.from.dy), 1});
            else if (e.to.dy <= y && y < e.from.dy)
                crossings.push_back({e.to.dx + (y - e.to.dy) * (e.from.dx - e.to.dx) / (e.from.dy - e.to.dy), -1});
        }
        if (crossings.empty())
            continue;
        std::sort(crossings.begin(), crossings.end());
        int winding = 0;
        size_t next = 0;
        for (int column = x0; column <= x1; ++column) {
            double const x = (column + 0.5) * kTile;
            for (; next < crossings.size() && crossings[next].first <= x; ++next)
                winding += crossings[next].second;
            if (winding != 0)
                m_tiles.push_back(keyOf(column, row));
        }
        m_sorted = false;
    }
}

void InkCover::normalize() const
{
    if (m_sorted)
        return;
    std::sort(m_tiles.begin(), m_tiles.end());
    m_tiles.erase(std::unique(m_tiles.begin(), m_tiles.end()), m_tiles.end());
    m_sorted = true;
    m_columns[0] = m_rows[0] = 0;
    m_columns[1] = m_rows[1] = -1;
    if (m_tiles.empty())
        return;
    m_rows[0] = rowOf(m_tiles.front());
    m_rows[1] = rowOf(m_tiles.back());
    m_columns[0] = m_columns[1] = columnOf(m_tiles.front());
    for (uint64_t key : m_tiles) {
        m_columns[0] = std::min(m_columns[0], columnOf(key));
        m_columns[1] = std::max(m_columns[1], columnOf(key));
    }
}

void InkCover::compact()
{
    normalize();
    m_tiles.shrink_to_fit();
}

bool InkCover::isEmpty() const { return m_tiles.empty(); }

Rect InkCover::tileRect(uint64_t key) const
{
    const Rect tile = Rect::fromLTWH(columnOf(key) * kTile, rowOf(key) * kTile, kTile, kTile);
    return Rect::fromLTRB(std::max(tile.left, m_surface.left), std::max(tile.top, m_surface.top),
        std::min(tile.right, m_surface.right), std::min(tile.bottom, m_surface.bottom));
}

Rect InkCover::bounds() const
{
    normalize();
    if (m_tiles.empty())
        return Rect::zero();
    return tileRect(keyOf(m_columns[0], m_rows[0])).expandToInclude(tileRect(keyOf(m_columns[1], m_rows[1])));
}

bool InkCover::overlaps(InkCover const& other) const
{
    normalize();
    other.normalize();
    if (m_columns[1] < other.m_columns[0] || other.m_columns[1] < m_columns[0] || m_rows[1] < other.m_rows[0]
        || other.m_rows[1] < m_rows[0])
        return false;
    auto a = m_tiles.begin(), b = other.m_tiles.begin();
    while (a != m_tiles.end() && b != other.m_tiles.end()) {
        if (*a == *b)
            return true;
        if (*a < *b)
            a = std::lower_bound(a, m_tiles.end(), *b);
        else
            b = std::lower_bound(b, other.m_tiles.end(), *a);
    }
    return false;
}

std::vector<Rect> InkCover::sharedRows(InkCover const& other) const
{
    normalize();
    other.normalize();
    std::vector<Rect> bands;
    auto a = m_tiles.begin(), b = other.m_tiles.begin();
    while (a != m_tiles.end() && b != other.m_tiles.end()) {
        if (*a != *b) {
            if (*a < *b)
                a = std::lower_bound(a, m_tiles.end(), *b);
            else
                b = std::lower_bound(b, other.m_tiles.end(), *a);
            continue;
        }
        int const row = rowOf(*a);
        double const top = std::max(row * kTile, m_surface.top), bottom = std::min((row + 1) * kTile, m_surface.bottom);
        if (!bands.empty() && bands.back().bottom == top)
            bands.back().bottom = bottom;
        else
            bands.push_back(Rect::fromLTRB(m_surface.left, top, m_surface.right, bottom));
        // On to the next row of both.
        const uint64_t nextRow = keyOf(0, row + 1);
        a = std::lower_bound(a, m_tiles.end(), nextRow);
        b = std::lower_bound(b, other.m_tiles.end(), nextRow);
    }
    return bands;
}

std::vector<Rect> InkCover::sharedRuns(InkCover const& other) const
{
    normalize();
    other.normalize();
    std::vector<Rect> out;
    if (m_columns[1] < other.m_columns[0] || other.m_columns[1] < m_columns[0] || m_rows[1] < other.m_rows[0]
        || other.m_rows[1] < m_rows[0])
        return out;
    auto a = m_tiles.begin(), b = other.m_tiles.begin();
    uint64_t last = 0;
    while (a != m_tiles.end() && b != other.m_tiles.end()) {
        if (*a < *b) {
            a = std::lower_bound(a, m_tiles.end(), *b);
            continue;
        }
        if (*b < *a) {
            b = std::lower_bound(b, other.m_tiles.end(), *a);
            continue;
        }
        if (!out.empty() && *a == last + 1)
            out.back() = out.back().expandToInclude(tileRect(*a));
        else
            out.push_back(tileRect(*a));
        last = *a;
        ++a;
        ++b;
    }
    return out;
}

void InkCover::merge(InkCover const& other)
{
    m_tiles.insert(m_tiles.end(), other.m_tiles.begin(), other.m_tiles.end());
    m_sorted = false;
}

std::vector<Rect> InkCover::runs() const
{
    normalize();
    std::vector<Rect> out;
    for (size_t i = 0; i < m_tiles.size();) {
        size_t j = i + 1;
        while (j < m_tiles.size() && m_tiles[j] == m_tiles[j - 1] + 1)
            ++j;
        out.push_back(tileRect(m_tiles[i]).expandToInclude(tileRect(m_tiles[j - 1])));
        i = j;
    }
    return out;
}

} // namespace inkvane
