#include "stroke_outline/src/get_stroke.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <vector>

namespace inkvane {

namespace {

constexpr double kDefaultPressure = 0.5;
// 0.15 + 0.85 x (1 - inputDamping), with the damping of 0.5 this program uses.
constexpr double kSmoothing = 0.575;
constexpr double kPi = std::numbers::pi;

// The loop variables of the caps are summed step by step; the resulting point counts (13, 14, 29) are part of the
// outline's format, so the sums must not be replaced by multiplications.
template <typename Emit> void forAccumulatedSteps(double first, double step, Emit emit)
{
    for (double t = first; t <= 1; t += step)
        emit(t);
}

// The sine and cosine of each angle a cap or corner turns by, in its order. The angles are the same at every cap and a
// pen move outlines two caps: they are worked out once, from the same expressions, so the points do not change.
struct Turn {
    double sin;
    double cos;
};

// The angle is read back through a volatile, so that the compiler cannot fold its sine at build time (rounded
// otherwise than the library's, which the points have always been made with).
Turn turnOf(double angle)
{
    double const volatile r = angle;
    return {std::sin(r), std::cos(r)};
}

template <typename Angle> std::vector<Turn> turns(double first, double step, Angle angle)
{
    std::vector<Turn> out;
    forAccumulatedSteps(first, step, [&](double t) { out.push_back(turnOf(angle(t))); });
    return out;
}

PointVector rotated(PointVector const& p, PointVector const& c, Turn const& turn)
{
    return p.rotAround(c, turn.sin, turn.cos);
}

double taperLength(StrokeEndOptions const& end, double size, double totalLength)
{
    if (!end.hasTaper)
        return 0;
    return end.taperLength ? *end.taperLength : std::max(size, totalLength);
}

double pressureOf(PointVector const& p) { return p.pressure ? *p.pressure : kDefaultPressure; }

struct Sides {
    std::vector<PointVector> left;
    std::vector<PointVector> right;
};

// The half-turn of points around a sharp corner at p, followed by one point facing the next direction.
void addSharpCorner(
    Sides& sides, PointVector const& p, PointVector const& prevVector, PointVector const& next, double radius)
{
    static std::vector<Turn> const leftTurns = turns(0, 1.0 / 13, [](double t) { return kPi * t; });
    static std::vector<Turn> const rightTurns = turns(0, 1.0 / 13, [](double t) { return -kPi * t; });
    static Turn const back = turnOf(-kPi);
    static Turn const forth = turnOf(kPi);
    PointVector const offset = prevVector.perpendicular() * radius;
    for (std::size_t i = 0; i < leftTurns.size(); ++i) {
        sides.left.push_back(rotated(p - offset, p, leftTurns[i]));
        sides.right.push_back(rotated(p + offset, p, rightTurns[i]));
    }
    PointVector const offset2 = next.perpendicular() * radius;
    sides.left.push_back(rotated(p + offset2, p, back));
    sides.right.push_back(rotated(p - offset2, p, forth));
}

struct CapParameters {
    double taperStart;
    double taperEnd;
    // The radius of the last processed point, and of the first one.
    double radius;
    double firstRadius;
};

bool isDot(std::vector<StrokePoint> const& sp, CapParameters const& cap)
{
    return sp.size() == 1 && cap.taperStart <= 0 && cap.taperEnd <= 0;
}

// A full circle around the stroke's one point.
std::vector<PointVector> dotOutline(std::vector<StrokePoint> const& sp, CapParameters const& cap)
{
    PointVector const firstPoint = sp[0].point;
    PointVector const lastPoint = firstPoint + sp[0].vector;
    PointVector const c = firstPoint.project((firstPoint - lastPoint).perpendicular().unit(), -cap.firstRadius);
    static std::vector<Turn> const circle = turns(1.0 / 13, 1.0 / 13, [](double t) { return 2 * kPi * t; });
    std::vector<PointVector> dot;
    for (Turn const& turn : circle)
        dot.push_back(rotated(c, firstPoint, turn));
    return dot;
}

// Half a turn from the right side's first point around the stroke's first point, back to the left side.
template <typename Out> void addStartCap(Out out, PointVector const& firstRight, PointVector const& firstPoint)
{
    static std::vector<Turn> const halfTurn = turns(1.0 / 13, 1.0 / 13, [](double t) { return kPi * t; });
    for (Turn const& turn : halfTurn)
        *out++ = rotated(firstRight, firstPoint, turn);
}

void addEndCap(std::vector<PointVector>& out, std::vector<StrokePoint> const& sp, CapParameters const& cap)
{
    std::size_t const n = sp.size();
    PointVector const lastPoint = n > 1 ? sp[n - 1].point : sp[0].point + sp[0].vector;
    PointVector const direction = (-sp[n - 1].vector).perpendicular();
    if (cap.taperEnd > 0 || (cap.taperStart > 0 && n == 1)) {
        out.push_back(lastPoint);
        return;
    }
    // A turn and a half, which keeps sharp end turns round.
    static std::vector<Turn> const turnAndAHalf = turns(1.0 / 29, 1.0 / 29, [](double t) { return 3 * kPi * t; });
    PointVector const c = lastPoint.project(direction, cap.radius);
    for (Turn const& turn : turnAndAHalf)
        out.push_back(rotated(c, lastPoint, turn));
}

// Left side, end cap, right side reversed, start cap; or a full circle for a single stroke point.
std::vector<PointVector> closeOutline(Sides const& sides, std::vector<StrokePoint> const& sp, CapParameters const& cap)
{
    if (isDot(sp, cap))
        return dotOutline(sp, cap);
    std::vector<PointVector> outline;
    // Room for both caps.
    outline.reserve(sides.left.size() + sides.right.size() + 48);
    outline.insert(outline.end(), sides.left.begin(), sides.left.end());
    addEndCap(outline, sp, cap);
    outline.insert(outline.end(), sides.right.rbegin(), sides.right.rend());
    if (sp.size() > 1 && cap.taperStart <= 0)
        addStartCap(std::back_inserter(outline), sides.right[0], sp[0].point);
    return outline;
}

// The input with every missing pressure read as the default. One or two points are padded: two equal points count
// as one, one point gains a neighbour at (+1, +1), and two points become five evenly spaced ones.
std::vector<PointVector> paddedInput(std::vector<PointVector> const& points)
{
    std::vector<PointVector> pts;
    for (auto const& p : points)
        pts.push_back(p.copyWith(pressureOf(p)));
    if (pts.size() == 2 && pts[0] == pts[1])
        pts.pop_back();
    if (pts.size() == 2) {
        PointVector const first = pts[0];
        PointVector const second = pts[1];
        pts.pop_back();
        for (int i = 1; i <= 4; ++i)
            pts.push_back(first.lerp(second, i / 4.0));
    }
    if (pts.size() == 1)
        pts.push_back(PointVector(pts[0].x + 1, pts[0].y + 1, pts[0].pressure));
    return pts;
}

// The smoothed points of the input so far, and what reading the next input point needs.
struct PointsState {
    std::vector<StrokePoint> result;
    double lengthSoFar = 0;
    bool reachedMinimum = false;
};

// Reads one input point after the first; `last` tells whether it is the input's last point.
void addInputPoint(PointsState& s, PointVector const& input, bool last, double size)
{
    PointVector const prev = s.result.back().point;
    PointVector const q = prev.lerp(input.copyWith(pressureOf(input)), kSmoothing);
    if (q == prev)
        return;
    s.lengthSoFar += prev.distanceTo(q);
    if (!last && !s.reachedMinimum) {
        if (s.lengthSoFar < size)
            return;
        s.reachedMinimum = true;
    }
    PointVector const vector = (prev - q).unit();
    s.result.push_back({q, vector, s.lengthSoFar});
}

// What placing the next stroke point beside the sides so far needs.
struct OutlineState {
    double radius = 0;
    std::optional<double> firstRadius;
    PointVector prevVector;
    PointVector pl;
    PointVector pr;
    bool prevSharp = false;

    explicit OutlineState(StrokePoint const& first = {})
        : prevVector(first.vector)
        , pl(first.point)
        , pr(first.point)
    {
    }
};

// Places the sides' points beside stroke point i.
void addOutlinePoint(OutlineState& s, Sides& sides, std::vector<StrokePoint> const& sp, std::size_t i,
    StrokeOptions const& options, double taperStart, double taperEnd)
{
    double const size = options.size;
    std::size_t const n = sp.size();
    double const totalLength = sp.back().lengthSoFar;
    double const minDistance = (size * 0.5) * (size * 0.5);
    double const cornerLimit = size / 128;
    PointVector const& p = sp[i].point;
    PointVector const& v = sp[i].vector;
    double const run = sp[i].lengthSoFar;

    double const r = getStrokeRadius(size, pressureOf(p));
    if (!s.firstRadius)
        s.firstRadius = r;
    double const ts = run < taperStart ? options.start.easing(run / taperStart) : 1;
    double const te = totalLength - run < taperEnd ? options.end.easing((totalLength - run) / taperEnd) : 1;
    s.radius = std::max(0.01, r * std::min(ts, te));

    bool const hasNext = i < n - 1;
    PointVector const next = hasNext ? sp[i + 1].vector : v;
    double const nextDot = hasNext ? v.dot(next) : 1.0;
    double const prevDot = v.dot(s.prevVector);

    bool const sharpHere = prevDot < cornerLimit && !s.prevSharp;
    bool const sharpNext = nextDot < cornerLimit;
    if (sharpHere || sharpNext) {
        addSharpCorner(sides, p, s.prevVector, next, s.radius);
        s.pl = sides.right.back();
        s.pr = sides.left.back();
        if (sharpNext)
            s.prevSharp = true;
        return;
    }
    s.prevSharp = false;

    if (!hasNext) {
        PointVector const offset = v.perpendicular() * s.radius;
        sides.left.push_back(p - offset);
        sides.right.push_back(p + offset);
        return;
    }

    PointVector const offset = next.lerp(v, nextDot).perpendicular() * s.radius;
    PointVector const tl = p - offset;
    if (i <= 1 || s.pl.distanceSquaredTo(tl) > minDistance) {
        sides.left.push_back(tl);
        s.pl = tl;
    }
    PointVector const tr = p + offset;
    if (i <= 1 || s.pr.distanceSquaredTo(tr) > minDistance) {
        sides.right.push_back(tr);
        s.pr = tr;
    }
    s.prevVector = v;
}

} // namespace

double getStrokeRadius(double size, double pressure) { return size * (0.5 - 0.7 * (0.5 - pressure)); }

std::vector<PointVector> getStroke(std::vector<PointVector> const& points, StrokeOptions const& options)
{
    return getStrokeOutlinePoints(getStrokePoints(points, options), options);
}

std::vector<StrokePoint> getStrokePoints(std::vector<PointVector> const& points, StrokeOptions const& options)
{
    if (points.empty())
        return {};
    // Longer inputs are read in place rather than copied.
    std::vector<PointVector> const padded = points.size() <= 2 ? paddedInput(points) : std::vector<PointVector> {};
    std::vector<PointVector> const& pts = points.size() <= 2 ? padded : points;

    PointsState s;
    s.result.reserve(pts.size());
    s.result.push_back({pts[0].copyWith(pressureOf(pts[0])), PointVector(1, 1), 0});
    std::size_t const last = pts.size() - 1;
    for (std::size_t i = 1; i <= last; ++i)
        addInputPoint(s, pts[i], i == last, options.size);
    s.result[0].vector = s.result.size() > 1 ? s.result[1].vector : PointVector(0, 0);
    return std::move(s.result);
}

std::vector<PointVector> getStrokeOutlinePoints(std::vector<StrokePoint> const& sp, StrokeOptions const& options)
{
    double const size = options.size;
    std::size_t const n = sp.size();
    if (n == 0 || !(size > 0))
        return {};

    double const totalLength = sp.back().lengthSoFar;
    double const taperStart = taperLength(options.start, size, totalLength);
    double const taperEnd = taperLength(options.end, size, totalLength);
    OutlineState s(sp[0]);
    s.radius = getStrokeRadius(size, pressureOf(sp.back().point));
    Sides sides;
    // Room for both caps and the right side, so that closing the outline rarely reallocates.
    sides.left.reserve(2 * n + 64);
    sides.right.reserve(n + 16);
    for (std::size_t i = 0; i < n; ++i)
        addOutlinePoint(s, sides, sp, i, options, taperStart, taperEnd);
    return closeOutline(sides, sp, {taperStart, taperEnd, s.radius, s.firstRadius ? *s.firstRadius : s.radius});
}

// The box of points as they are added, in any grouping.
struct PointsBox {
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;

    void add(PointVector const& p)
    {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    PointsBox& add(std::vector<PointVector> const& points, std::size_t from, std::size_t to)
    {
        for (std::size_t i = from; i < to; ++i)
            add(points[i]);
        return *this;
    }
    PointsBox& add(PointsBox const& b)
    {
        x0 = std::min(x0, b.x0);
        y0 = std::min(y0, b.y0);
        x1 = std::max(x1, b.x1);
        y1 = std::max(y1, b.y1);
        return *this;
    }
    Rect rect() const { return x0 > x1 ? Rect::zero() : Rect::fromLTRB(x0, y0, x1, y1); }
};

// What the smoothing and the sides keep from the points before the last two input points is final once more points
// follow, without a taper (which reaches back from the end): that part is kept between calls and the rest redone.
// So is the outline's start, the final left side, and its end, the start cap with the final right side.
struct StrokeOutliner::State {
    StrokeOptions options;
    // Every input point but the last read as such; the smoothed points they give are final.
    PointsState points;
    std::size_t inputsRead = 0;
    // The sides beside every stroke point whose next one is final.
    OutlineState outline;
    Sides sides;
    std::size_t placed = 0;
    // The outline's head starts with the first `finalLeft` points of the left side; its tail holds the start cap and
    // the first `finalRight` points of the right side.
    std::vector<PointVector> head;
    std::vector<PointVector> tailReversed;
    std::size_t finalLeft = 0;
    std::size_t finalRight = 0;
    PointsBox leadBox;
    PointsBox tailBox;

    // Writes the outline of the sides, of which the first `left` and `right` points are final; returns its box.
    Rect close(std::vector<StrokePoint> const& sp, CapParameters const& cap, std::size_t left, std::size_t right);
};

Rect StrokeOutliner::State::close(
    std::vector<StrokePoint> const& sp, CapParameters const& cap, std::size_t left, std::size_t right)
{
    if (isDot(sp, cap)) {
        head = dotOutline(sp, cap);
        return PointsBox().add(head, 0, head.size()).rect();
    }
    // Only what follows the final left side is written anew.
    head.resize(finalLeft);
    head.insert(head.end(), sides.left.begin() + static_cast<std::ptrdiff_t>(finalLeft), sides.left.end());
    addEndCap(head, sp, cap);
    head.insert(head.end(), sides.right.rbegin(), sides.right.rend() - static_cast<std::ptrdiff_t>(right));
    if (right == 0) {
        addStartCap(std::back_inserter(head), sides.right[0], sp[0].point);
    } else {
        std::size_t const from = tailReversed.size();
        if (finalRight == 0) {
            addStartCap(std::back_inserter(tailReversed), sides.right[0], sp[0].point);
            std::reverse(tailReversed.begin(), tailReversed.end());
        }
        tailReversed.insert(tailReversed.end(), sides.right.begin() + static_cast<std::ptrdiff_t>(finalRight),
            sides.right.begin() + static_cast<std::ptrdiff_t>(right));
        tailBox.add(tailReversed, from, tailReversed.size());
        finalRight = right;
    }
    leadBox.add(head, finalLeft, left);
    finalLeft = left;
    return PointsBox(leadBox).add(tailBox).add(head, left, head.size()).rect();
}

StrokeOutliner::StrokeOutliner() = default;
StrokeOutliner::~StrokeOutliner() = default;

OutlineParts StrokeOutliner::outline(
    std::span<PointVector const> points, std::size_t unchanged, StrokeOptions const& options)
{
    if (points.size() <= 2 || options.start.hasTaper || options.end.hasTaper || !(options.size > 0)) {
        m_state.reset();
        ++m_run;
        m_whole = getStroke(std::vector<PointVector>(points.begin(), points.end()), options);
        m_lead = m_trail = 0;
        m_bounds = PointsBox().add(m_whole, 0, m_whole.size()).rect();
        return {m_whole, {}};
    }
    bool const continues = m_state && m_state->options == options && unchanged >= m_state->inputsRead;
    if (!continues) {
        m_state = std::make_unique<State>();
        m_state->options = options;
        m_state->points.result.push_back({points[0].copyWith(pressureOf(points[0])), PointVector(1, 1), 0});
        m_state->inputsRead = 1;
        ++m_run;
    }
    State& s = *m_state;
    std::size_t const last = points.size() - 1;
    for (; s.inputsRead < last; ++s.inputsRead)
        addInputPoint(s.points, points[s.inputsRead], false, options.size);

    // The last input point, read as the last on top of the final part and taken off again afterwards.
    std::vector<StrokePoint>& sp = s.points.result;
    std::size_t const finalPoints = sp.size();
    double const lengthBefore = s.points.lengthSoFar;
    bool const reachedBefore = s.points.reachedMinimum;
    addInputPoint(s.points, points[last], true, options.size);
    sp[0].vector = sp.size() > 1 ? sp[1].vector : PointVector(0, 0);

    if (s.placed == 0)
        s.outline = OutlineState(sp[0]); // its direction comes with the second point
    for (; s.placed + 1 < finalPoints; ++s.placed)
        addOutlinePoint(s.outline, s.sides, sp, s.placed, options, 0, 0);
    OutlineState const kept = s.outline;
    std::size_t const left = s.sides.left.size(), right = s.sides.right.size();
    for (std::size_t i = s.placed; i < sp.size(); ++i)
        addOutlinePoint(s.outline, s.sides, sp, i, options, 0, 0);
    OutlineState const& o = s.outline;
    m_bounds = s.close(sp, {0, 0, o.radius, o.firstRadius ? *o.firstRadius : o.radius}, left, right);
    m_lead = s.finalLeft;
    m_trail = s.tailReversed.size();

    s.outline = kept;
    s.sides.left.resize(left);
    s.sides.right.resize(right);
    sp.resize(finalPoints);
    s.points.lengthSoFar = lengthBefore;
    s.points.reachedMinimum = reachedBefore;
    return {s.head, s.tailReversed};
}

} // namespace inkvane
