#include "logic/window_v2/active_stroke_outline.hpp"

#include "logic/window_v2/same_object.hpp"
#include "logic/window_v2/stroke_painter.hpp"

#include <algorithm>
#include <cmath>

namespace inkvane {

namespace {

// Cairo's curves and edges stay within this of their control points, anti-aliasing included.
constexpr double kEdgeMargin = 2;

template <typename Points> Rect boundsOf(Points const& points, size_t from, size_t to)
{
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (size_t i = from; i < to; ++i) {
        x0 = std::min(x0, points[i].x);
        y0 = std::min(y0, points[i].y);
        x1 = std::max(x1, points[i].x);
        y1 = std::max(y1, points[i].y);
    }
    return x0 > x1 ? Rect::zero() : Rect::fromLTRB(x0, y0, x1, y1);
}

bool sameValue(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// As operator== compares, but NaN is NaN: a stretch of equal points compares alike wherever the scan enters it.
bool samePoint(PointVector const& a, PointVector const& b)
{
    return sameValue(a.x, b.x) && sameValue(a.y, b.y) && a.pressure.has_value() == b.pressure.has_value()
        && (!a.pressure || sameValue(*a.pressure, *b.pressure));
}

// Each quadratic curve lies within its control point and the two outline points beside it, so a changed point moves
// the curves within two points of it; the path closes back to its first point, so changes at either end take in
// both ends. The first `lead` and the last `trail` points are known to be the same and are not compared.
template <typename Before, typename After>
std::optional<Rect> outlineChange(Before const& before, After const& after, size_t lead, size_t trail)
{
    const size_t shorter = std::min(before.size(), after.size());
    size_t prefix = std::min(lead, shorter);
    while (prefix < shorter && samePoint(before[prefix], after[prefix]))
        ++prefix;
    if (prefix == before.size() && prefix == after.size())
        return std::nullopt;
    size_t suffix = std::min(trail, shorter - prefix);
    while (suffix < shorter - prefix && samePoint(before[before.size() - 1 - suffix], after[after.size() - 1 - suffix]))
        ++suffix;
    std::optional<Rect> region;
    auto add = [&](auto const& points) {
        const size_t n = points.size();
        const size_t from = prefix >= 2 ? prefix - 2 : 0, to = std::min(n, n - suffix + 2);
        Rect r = boundsOf(points, from, to);
        if (from < 2 || to + 2 > n)
            r = r.expandToInclude(boundsOf(points, 0, std::min<size_t>(n, 2)))
                    .expandToInclude(boundsOf(points, n >= 2 ? n - 2 : 0, n));
        region = region ? region->expandToInclude(r) : r;
    };
    add(before);
    add(after);
    return region->inflate(kEdgeMargin);
}

// Brings the copy of the stroke's points that the outliner reads up to date and tells how many of them it had
// already. A stroke changes only at its end while it is drawn: points are added, or the last one moves.
size_t syncOutlinerInput(
    std::vector<PointVector>& input, std::weak_ptr<const Stroke>& copied, std::shared_ptr<const Stroke> const& stroke)
{
    bool const same = sameObject(copied, stroke);
    size_t kept = same ? std::min(input.size(), stroke->points.size()) : 0;
    if (kept > 0 && !samePoint(input[kept - 1], stroke->pointVector(kept - 1)))
        --kept;
    input.resize(kept);
    for (size_t i = kept; i < stroke->points.size(); ++i)
        input.push_back(stroke->pointVector(i));
    copied = stroke;
    return kept;
}

// Where the stroke being drawn may draw, in desktop points, from the bounds of its points (grown by its width):
// arrowheads reach past the ends, a star half its rectangle's width above and below its centre, mitered borders two
// widths, a text box's hover outline 6. (Stored strokes are measured by their recorded ink instead.)
Rect reachOf(Stroke const& s, Rect const& bounds)
{
    double const w = s.width;
    // A one-point stroke gets a second point 1 away, and edges anti-alias 1 more.
    constexpr double kMargin = 3;
    if (s.tool == Tools::shapes && s.startPosition && s.endPosition) {
        Rect box = Rect::fromPoints(*s.startPosition, *s.endPosition);
        return box.expandToInclude(Rect::fromCircle(box.center(), box.width() / 2)).inflate(2 * w + kMargin);
    }
    switch (s.tool) {
    case Tools::arrows: return bounds.inflate(StrokePainter::arrowheadSize(w) + kMargin);
    case Tools::text: return bounds.inflate(6 + kMargin);
    default:
        // A dashed outline is stroked around the edge of the filled one.
        return bounds.inflate(w + kMargin);
    }
}

} // namespace

std::optional<Rect> outlineChange(std::vector<PointVector> const& before, std::vector<PointVector> const& after)
{
    return outlineChange(before, after, 0, 0);
}

// The stroke being drawn, as one paint draws it. It is changed in place while it is drawn, so its state is told by
// what its shape is made of, not by the object alone.
struct ActiveStrokeOutline::ActiveStroke {
    struct State {
        Stroke const* stroke = nullptr;
        size_t points = 0;
        std::optional<Offset> last;
        std::optional<Offset> startPosition;
        std::optional<Offset> endPosition;
        friend bool operator==(State const&, State const&) = default;
    };
    State state;
    // Where it draws, in desktop points.
    Rect bounds;
    // A pen or highlighter outline, of which the smoothed path is made: the outliner's points, which stay valid
    // until it outlines again, so only while this is the next stroke to paint.
    OutlineParts outline;
    bool filledOutline = false;
    // What tells a later outline where it differs from this one once this one's points are gone: later outlines of
    // the same run share the first `lead` and the last `trail` points, and `middle` keeps the ones between.
    std::uint64_t run = 0;
    size_t lead = 0;
    size_t trail = 0;
    size_t size = 0;
    std::vector<PointVector> middle;

    void takeOutline(OutlineParts parts, StrokeOutliner const& outliner)
    {
        outline = parts;
        run = outliner.run();
        size = parts.size();
        lead = outliner.finalLead();
        trail = outliner.finalTrail();
        middle.reserve(size - lead - trail);
        for (size_t i = lead; i < size - trail; ++i)
            middle.push_back(parts[i]);
    }

    // This outline read through a later one of the same run, whose points at both ends are its own.
    struct ReadThrough {
        ActiveStroke const& earlier;
        OutlineParts const& later;

        size_t size() const { return earlier.size; }
        PointVector const& operator[](size_t i) const
        {
            if (i < earlier.lead)
                return later[i];
            if (i >= earlier.size - earlier.trail)
                return later[i - earlier.size + later.size()];
            return earlier.middle[i - earlier.lead];
        }
    };

    static State stateOf(Stroke const& s)
    {
        return {&s, s.points.size(), s.points.empty() ? std::nullopt : std::optional(s.points.back()), s.startPosition,
            s.endPosition};
    }
};

// The smoothed outline as two paths that are edited where the outline changes (see SmoothedOutline).
struct ActiveStrokeOutline::OutlinePaths {
    Path out;
    Path back;
    // The outline they were made of: its run, how much of it later ones share, where its head ends, its size.
    std::uint64_t run = 0;
    size_t lead = 0;
    size_t trail = 0;
    size_t head = 0;
    size_t size = 0;
    bool atLastPoint = false;

    // Brings the paths to the outline of `active`, rewriting only the curves whose points changed since the outline
    // they were made of.
    void update(ActiveStroke const& active, bool toLastPoint)
    {
        OutlineParts const& o = active.outline;
        const size_t n = o.size(), h = o.head.size();
        bool const sameRun = run == active.run && atLastPoint == toLastPoint && size > 0;
        auto mid = [](PointVector const& p, PointVector const& q) { return Offset {(p.x + q.x) / 2, (p.y + q.y) / 2}; };
        // Out: its first verb moves to the outline's first point, verb i curves through point i - 1 towards point i.
        const size_t keptOut = sameRun ? std::min({lead, head, h}) : 0;
        out.truncate(keptOut);
        if (keptOut == 0)
            out.moveTo(o[0].x, o[0].y);
        for (size_t i = std::max<size_t>(keptOut, 1); i < h; ++i) {
            const Offset end = mid(o[i - 1], o[i]);
            out.quadraticBezierTo(o[i - 1].x, o[i - 1].y, end.dx, end.dy);
        }
        // Back: a move to where the whole path ends (the last point, or the midpoint before it), then for r = 0, 1,
        // ... the curve through the outline's point r + 1 from its end towards the midpoint of that and the point
        // before it: curve r stays while the outline's last r + 3 points do.
        const size_t first = toLastPoint ? 2 : 1;
        const size_t keptBack = sameRun && trail >= 2 ? first + std::min({trail - 2, size - head, n - h}) : 0;
        back.truncate(keptBack);
        if (keptBack == 0) {
            const Offset last = mid(o[n - 2], o[n - 1]);
            if (toLastPoint) {
                back.moveTo(o[n - 1].x, o[n - 1].y);
                back.lineTo(last.dx, last.dy);
            } else {
                back.moveTo(last.dx, last.dy);
            }
        }
        for (size_t r = keptBack == 0 ? 0 : keptBack - first; r < n - h; ++r) {
            PointVector const& c = o[n - 2 - r];
            const Offset end = mid(o[n - 3 - r], c);
            back.quadraticBezierTo(c.x, c.y, end.dx, end.dy);
        }
        run = active.run;
        lead = active.lead;
        trail = active.trail;
        head = h;
        size = n;
        atLastPoint = toLastPoint;
    }
};

ActiveStrokeOutline::ActiveStrokeOutline() = default;
ActiveStrokeOutline::~ActiveStrokeOutline() = default;

ActiveStrokeOutline::ActiveStroke const* ActiveStrokeOutline::next(
    std::shared_ptr<const Stroke> const& active, StrokeOptions const& options)
{
    if (!active)
        return nullptr;
    Stroke const& stroke = *active;
    if (m_next && m_next->state == ActiveStroke::stateOf(stroke))
        return m_next.get();
    auto next = std::make_unique<ActiveStroke>();
    next->state = ActiveStroke::stateOf(stroke);
    bool const outlined = !(stroke.tool == Tools::shapes && stroke.startPosition && stroke.endPosition)
        && !stroke.points.empty()
        && (stroke.tool == Tools::hightlight
            || (stroke.tool != Tools::line && stroke.tool != Tools::shapes && stroke.tool != Tools::arrows
                && stroke.tool != Tools::text));
    if (outlined) {
        const size_t unchanged = syncOutlinerInput(m_input, m_inputStroke, active);
        next->takeOutline(m_outliner.outline(m_input, unchanged, options.copyWith(stroke.width)), m_outliner);
        next->filledOutline = stroke.tool == Tools::hightlight || stroke.strokePattern != StrokePattern::dashed;
    }
    // The outliner keeps the box of a filled outline as it grows; a pen move compares the outlines instead.
    next->bounds = next->filledOutline ? m_outliner.bounds().inflate(kEdgeMargin) : reachOf(stroke, stroke.bounds());
    m_next = std::move(next);
    return m_next.get();
}

OutlineParts ActiveStrokeOutline::points(std::shared_ptr<const Stroke> const& stroke, StrokeOptions const& options)
{
    ActiveStroke const* active = next(stroke, options);
    return active ? active->outline : OutlineParts {};
}

std::optional<SmoothedOutline> ActiveStrokeOutline::filledPaths(
    std::shared_ptr<const Stroke> const& stroke, StrokeOptions const& options, OutlineEnd end)
{
    ActiveStroke const* active = next(stroke, options);
    // The paths meet at the midpoint before the head's last point.
    if (!active || !active->filledOutline || active->outline.head.size() < 2)
        return std::nullopt;
    if (!m_outlinePaths)
        m_outlinePaths = std::make_unique<OutlinePaths>();
    m_outlinePaths->update(*active, end == OutlineEnd::atLastPoint);
    return SmoothedOutline {m_outlinePaths->out, m_outlinePaths->back};
}

std::optional<Rect> ActiveStrokeOutline::change(
    std::shared_ptr<const Stroke> const& stroke, StrokeOptions const& options)
{
    ActiveStroke const* before = m_painted.get();
    ActiveStroke const* after = next(stroke, options);
    if (before && after && before->state.stroke == after->state.stroke && before->filledOutline
        && after->filledOutline) {
        // The outline painted last is known in full when it shares nothing with later ones: then it is its middle.
        bool const sameRun = before->run == after->run;
        if (sameRun || (before->lead == 0 && before->trail == 0))
            return outlineChange(ActiveStroke::ReadThrough {*before, after->outline}, after->outline,
                sameRun ? before->lead : 0, sameRun ? before->trail : 0);
    }
    if (before && after && before->state == after->state)
        return std::nullopt;
    std::optional<Rect> region;
    for (auto const* shape : {before, after})
        if (shape)
            region = region ? region->expandToInclude(shape->bounds) : shape->bounds;
    return region;
}

void ActiveStrokeOutline::painted(std::shared_ptr<const Stroke> const& stroke, StrokeOptions const& options)
{
    m_painted.reset();
    if (next(stroke, options))
        m_painted = std::move(m_next);
    else
        m_outlinePaths.reset();
}

void ActiveStrokeOutline::clearPaths() { m_outlinePaths.reset(); }

} // namespace inkvane
