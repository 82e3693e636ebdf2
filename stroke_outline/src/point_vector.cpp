#include "stroke_outline/src/point_vector.hpp"

namespace inkvane {

namespace {

// p(1 - t) + qt, exact when both ends are equal.
double lerpValue(double p, double q, double t) { return p == q ? p : p * (1 - t) + q * t; }

bool isFinitePoint(PointVector const& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

} // namespace

PointVector PointVector::unit() const
{
    double const len = length();
    if (len == 0)
        return {0, 0};
    return {x / len, y / len};
}

PointVector PointVector::lerp(PointVector const& other, double t) const
{
    PointVector const& a = isFinitePoint(*this) ? *this : other;
    PointVector const& b = isFinitePoint(other) ? other : *this;
    std::optional<double> pressure;
    if (a.pressure || b.pressure) {
        double const pa = a.pressure ? *a.pressure : *b.pressure;
        double const pb = b.pressure ? *b.pressure : *a.pressure;
        pressure = lerpValue(pa, pb, t);
    }
    return {lerpValue(a.x, b.x, t), lerpValue(a.y, b.y, t), pressure};
}

PointVector PointVector::rotAround(PointVector const& c, double r) const
{
    return rotAround(c, std::sin(r), std::cos(r));
}

PointVector PointVector::rotAround(PointVector const& c, double s, double co) const
{
    double const dx = x - c.x;
    double const dy = y - c.y;
    return {c.x + dx * co - dy * s, c.y + dx * s + dy * co, pressure};
}

} // namespace inkvane
