#include "engine/painting/path_culling.hpp"

#include <cairo.h>

#include <array>
#include <cmath>
#include <initializer_list>

namespace inkvane {

namespace {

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
    CulledEmitter(cairo_t* cr, Rect const& box, CullWalk walk)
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

    void forward(Path const& path);
    // A path of a move and then segments, from its end back to its start, continuing the contour.
    void backward(Path const& path);
    void finish();

private:
    enum : unsigned { above = 1, below = 2, left = 4, right = 8 };

    // The sides of the box a point lies beyond, with a pixel to spare for rounding to Cairo's fixed point.
    unsigned outside(Offset p) const
    {
        double const x = m_m.xx * p.dx + m_m.xy * p.dy + m_m.x0, y = m_m.yx * p.dx + m_m.yy * p.dy + m_m.y0;
        return (y < m_box.top - 1 ? above : 0u) | (y > m_box.bottom + 1 ? below : 0u) | (x < m_box.left - 1 ? left : 0u)
            | (x > m_box.right + 1 ? right : 0u);
    }
    unsigned chunkSides(Path::Chunk const& chunk) const;
    void emitSkipped();
    // A run left out starts at the current point.
    void startRun()
    {
        m_runStart = m_current;
        m_runStartOutside = m_currentOutside;
    }
    // A point of user space at device coordinates, under a transform without rotation.
    Offset user(double x, double y) const { return {(x - m_m.x0) / m_m.xx, (y - m_m.y0) / m_m.yy}; }
    // Whether the segment from the current point through `points` to `end` is left out, joining the run left out
    // so far when they share a side; then `end` is the current point.
    bool skips(std::initializer_list<Offset> points, Offset end);
    bool skipsChunk(Path::Chunk const& chunk, Offset end);
    // What lies beyond `sides` up to `end` is left out: the run so far goes on, or one starts; `end` is the current
    // point.
    void leaveOut(unsigned sides, Offset end);
    void segment(PathVerb verb, Offset const* controls, Offset end);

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
    unsigned const sides = m_skipped;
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
    double const farRight = user(kFarRight, 0).dx;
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
        bool const down = m_leftCrossings > 0;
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
unsigned CulledEmitter::chunkSides(Path::Chunk const& chunk) const
{
    if (m_walk == CullWalk::everySegment || !chunk.segmentsOnly || !m_finiteMatrix)
        return 0u;
    Rect const& b = chunk.bounds;
    unsigned const corners[] = {
        outside({b.left, b.top}), outside({b.right, b.top}), outside({b.left, b.bottom}), outside({b.right, b.bottom})};
    unsigned const common = corners[0] & corners[1] & corners[2] & corners[3];
    bool const alike = corners[0] == corners[1] && corners[0] == corners[2] && corners[0] == corners[3];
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
    leaveOut(sides, end);
    return true;
}

// Every segment of a chunk whose points, with the start of its first segment, all lie beyond one side is left out.
// The run left out so far goes on through it when it lies beyond such a side too, and then never breaks within it;
// with no run left out so far, the chunk starts one that never breaks within it. Either way the run then lies beyond
// the sides common to all of the chunk's points and ends where the chunk ends. (A run that shares no such side may
// yet go on for a few segments: the chunk is walked.)
bool CulledEmitter::skipsChunk(Path::Chunk const& chunk, Offset end)
{
    unsigned const sides = chunkSides(chunk);
    if (!sides || (m_skipped && !(m_skipped & sides)))
        return false;
    leaveOut(sides, end);
    return true;
}

void CulledEmitter::leaveOut(unsigned sides, Offset end)
{
    if (!m_skipped)
        startRun();
    m_skipped = m_skipped ? m_skipped & sides : sides;
    m_current = end;
    m_currentOutside = outside(end);
}

// A line has no control points, a quadratic curve one, a cubic two.
void CulledEmitter::segment(PathVerb verb, Offset const* c, Offset end)
{
    switch (verb) {
    case PathVerb::line:
        if (!skips({}, end))
            cairo_line_to(m_cr, end.dx, end.dy);
        break;
    case PathVerb::quad:
        if (!skips({c[0]}, end)) {
            const Offset s = m_current;
            cairo_curve_to(m_cr, s.dx + 2.0 / 3 * (c[0].dx - s.dx), s.dy + 2.0 / 3 * (c[0].dy - s.dy),
                end.dx + 2.0 / 3 * (c[0].dx - end.dx), end.dy + 2.0 / 3 * (c[0].dy - end.dy), end.dx, end.dy);
        }
        break;
    case PathVerb::cubic:
        if (!skips({c[0], c[1]}, end))
            cairo_curve_to(m_cr, c[0].dx, c[0].dy, c[1].dx, c[1].dy, end.dx, end.dy);
        break;
    case PathVerb::move:
    case PathVerb::close: return;
    }
    m_current = end;
    m_currentOutside = outside(end);
}

// Groups of chunks first, then chunks: the spans of verbs that may be passed over in one step, and their boxes.
struct Span {
    size_t verbs;
    std::vector<Path::Chunk> const& chunks;
};

std::array<Span, 2> spansOf(Path const& path)
{
    return {Span {Path::kChunkVerbs * Path::kGroupChunks, path.chunkGroups()}, Span {Path::kChunkVerbs, path.chunks()}};
}

void CulledEmitter::forward(Path const& path)
{
    auto const& verbs = path.verbs();
    auto const& pts = path.points();
    auto const spans = spansOf(path);
    size_t pi = 0;
    for (size_t vi = 0; vi < verbs.size(); ++vi) {
        bool passed = false;
        for (Span const& span : spans) {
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

void CulledEmitter::backward(Path const& path)
{
    auto const& verbs = path.verbs();
    auto const& pts = path.points();
    auto const spans = spansOf(path);
    size_t end = pts.size(); // past the points of the verb at `vi`
    for (size_t vi = verbs.size(); vi-- > 1;) {
        bool passed = false;
        for (Span const& span : spans) {
            if (vi % span.verbs != span.verbs - 1 && vi + 1 != verbs.size())
                continue;
            Path::Chunk const& chunk = span.chunks[vi / span.verbs];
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
        const Offset controls[] = {pts[first + Path::pointsOf(verb) - 2], pts[first]};
        segment(verb, controls, pts[first - 1]);
        end = first;
    }
}

} // namespace

void appendCulledPathToCairo(cairo_t* cr, Path const& path, Rect const& box, CullWalk walk)
{
    CulledEmitter emitter(cr, box, walk);
    emitter.forward(path);
    emitter.finish();
}

void appendCulledPathToCairo(cairo_t* cr, Path const& out, Path const& back, Rect const& box, CullWalk walk)
{
    CulledEmitter emitter(cr, box, walk);
    emitter.forward(out);
    emitter.backward(back);
    emitter.finish();
}

} // namespace inkvane
