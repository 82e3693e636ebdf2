#include "stroke_outline/src/get_stroke.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace inkvane {

namespace {

constexpr double kDefaultPressure = 0.5;
// 0.15 + 0.85 x (1 - inputDamping), with the damping of 0.5 this program uses.
constexpr double kSmoothing = 0.575;
constexpr double kPi = std::numbers::pi;

// The loop variables of the caps are summed step by step; the resulting point counts (13, 14, 29) are part of the
// outline's format, so the sums must not be replaced by multiplications.
template <typename Emit>
void forAccumulatedSteps(double first, double step, Emit emit)
{
    for (double t = first; t <= 1; t += step)
        emit(t);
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
void addSharpCorner(Sides& sides, PointVector const& p, PointVector const& prevVector, PointVector const& next,
    double radius)
{
    PointVector const offset = prevVector.perpendicular() * radius;
    forAccumulatedSteps(0, 1.0 / 13, [&](double t) {
        sides.left.push_back((p - offset).rotAround(p, kPi * t));
        sides.right.push_back((p + offset).rotAround(p, -kPi * t));
    });
    PointVector const offset2 = next.perpendicular() * radius;
    sides.left.push_back((p + offset2).rotAround(p, -kPi));
    sides.right.push_back((p - offset2).rotAround(p, kPi));
}

struct CapParameters {
    double taperStart;
    double taperEnd;
    // The radius of the last processed point, and of the first one.
    double radius;
    double firstRadius;
};

// Left side, end cap, right side reversed, start cap; or a full circle for a single stroke point.
std::vector<PointVector> closeOutline(Sides&& sides, std::vector<StrokePoint> const& sp, CapParameters const& cap)
{
    std::size_t const n = sp.size();
    PointVector const firstPoint = sp[0].point;
    PointVector const lastPoint = n > 1 ? sp[n - 1].point : firstPoint + sp[0].vector;

    std::vector<PointVector> startCap;
    if (n == 1 && cap.taperStart <= 0 && cap.taperEnd <= 0) {
        // A dot: a full circle around the point.
        PointVector const c = firstPoint.project((firstPoint - lastPoint).perpendicular().unit(),
            -cap.firstRadius);
        std::vector<PointVector> dot;
        forAccumulatedSteps(1.0 / 13, 1.0 / 13, [&](double t) { dot.push_back(c.rotAround(firstPoint, 2 * kPi * t)); });
        return dot;
    }
    if (n > 1 && cap.taperStart <= 0) {
        forAccumulatedSteps(1.0 / 13, 1.0 / 13,
            [&](double t) { startCap.push_back(sides.right[0].rotAround(firstPoint, kPi * t)); });
    }

    std::vector<PointVector> endCap;
    PointVector const direction = (-sp[n - 1].vector).perpendicular();
    if (cap.taperEnd > 0 || (cap.taperStart > 0 && n == 1)) {
        endCap.push_back(lastPoint);
    } else {
        // A turn and a half, which keeps sharp end turns round.
        PointVector const c = lastPoint.project(direction, cap.radius);
        forAccumulatedSteps(1.0 / 29, 1.0 / 29, [&](double t) { endCap.push_back(c.rotAround(lastPoint, 3 * kPi * t)); });
    }

    // The left side becomes the outline: the rest is appended to it.
    std::vector<PointVector> outline = std::move(sides.left);
    outline.reserve(outline.size() + endCap.size() + sides.right.size() + startCap.size());
    outline.insert(outline.end(), endCap.begin(), endCap.end());
    outline.insert(outline.end(), sides.right.rbegin(), sides.right.rend());
    outline.insert(outline.end(), startCap.begin(), startCap.end());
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
    double const size = options.size;
    // Longer inputs are read in place rather than copied.
    std::vector<PointVector> const padded = points.size() <= 2 ? paddedInput(points) : std::vector<PointVector> {};
    std::vector<PointVector> const& pts = points.size() <= 2 ? padded : points;

    std::vector<StrokePoint> result;
    result.reserve(pts.size());
    result.push_back({pts[0].copyWith(pressureOf(pts[0])), PointVector(1, 1), 0});
    double lengthSoFar = 0;
    bool reachedMinimum = false;
    std::size_t const last = pts.size() - 1;
    for (std::size_t i = 1; i <= last; ++i) {
        PointVector const& prev = result.back().point;
        PointVector const q = prev.lerp(pts[i].copyWith(pressureOf(pts[i])), kSmoothing);
        if (q == prev)
            continue;
        lengthSoFar += prev.distanceTo(q);
        if (i < last && !reachedMinimum) {
            if (lengthSoFar < size)
                continue;
            reachedMinimum = true;
        }
        PointVector const vector = (prev - q).unit();
        result.push_back({q, vector, lengthSoFar});
    }
    result[0].vector = result.size() > 1 ? result[1].vector : PointVector(0, 0);
    return result;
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
    double const minDistance = (size * 0.5) * (size * 0.5);
    double const cornerLimit = size / 128;

    double radius = getStrokeRadius(size, pressureOf(sp.back().point));
    std::optional<double> firstRadius;
    PointVector prevVector = sp[0].vector;
    PointVector pl = sp[0].point;
    PointVector pr = sp[0].point;
    bool prevSharp = false;
    Sides sides;
    // Room for both caps and the right side, so that closing the outline rarely reallocates.
    sides.left.reserve(2 * n + 64);
    sides.right.reserve(n + 16);

    for (std::size_t i = 0; i < n; ++i) {
        PointVector const& p = sp[i].point;
        PointVector const& v = sp[i].vector;
        double const run = sp[i].lengthSoFar;

        double const r = getStrokeRadius(size, pressureOf(p));
        if (!firstRadius)
            firstRadius = r;
        double const ts = run < taperStart ? options.start.easing(run / taperStart) : 1;
        double const te =
            totalLength - run < taperEnd ? options.end.easing((totalLength - run) / taperEnd) : 1;
        radius = std::max(0.01, r * std::min(ts, te));

        bool const hasNext = i < n - 1;
        PointVector const next = hasNext ? sp[i + 1].vector : v;
        double const nextDot = hasNext ? v.dot(next) : 1.0;
        double const prevDot = v.dot(prevVector);

        bool const sharpHere = prevDot < cornerLimit && !prevSharp;
        bool const sharpNext = nextDot < cornerLimit;
        if (sharpHere || sharpNext) {
            addSharpCorner(sides, p, prevVector, next, radius);
            pl = sides.right.back();
            pr = sides.left.back();
            if (sharpNext)
                prevSharp = true;
            continue;
        }
        prevSharp = false;

        if (!hasNext) {
            PointVector const offset = v.perpendicular() * radius;
            sides.left.push_back(p - offset);
            sides.right.push_back(p + offset);
            continue;
        }

        PointVector const offset = next.lerp(v, nextDot).perpendicular() * radius;
        PointVector const tl = p - offset;
        if (i <= 1 || pl.distanceSquaredTo(tl) > minDistance) {
            sides.left.push_back(tl);
            pl = tl;
        }
        PointVector const tr = p + offset;
        if (i <= 1 || pr.distanceSquaredTo(tr) > minDistance) {
            sides.right.push_back(tr);
            pr = tr;
        }
        prevVector = v;
    }

    return closeOutline(std::move(sides), sp, {taperStart, taperEnd, radius, firstRadius ? *firstRadius : radius});
}

} // namespace inkvane
