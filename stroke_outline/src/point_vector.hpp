#pragma once

#include <cmath>
#include <optional>

#include "engine/painting/geometry.hpp"

namespace inkvane {

// A position that may carry a pen pressure; also used as a 2-D vector. Each operation states which pressure its
// result keeps, because the outline's points inherit pressures through them.
struct PointVector {
    double x = 0;
    double y = 0;
    std::optional<double> pressure;

    constexpr PointVector() = default;
    constexpr PointVector(double x, double y, std::optional<double> pressure = std::nullopt)
        : x(x)
        , y(y)
        , pressure(pressure)
    {
    }
    constexpr explicit PointVector(Offset o)
        : x(o.dx)
        , y(o.dy)
    {
    }

    constexpr Offset toOffset() const { return {x, y}; }

    // Pressure: this one's; when this has none, b's.
    PointVector operator+(PointVector const& b) const { return {x + b.x, y + b.y, pressure ? pressure : b.pressure}; }
    PointVector operator+(Offset b) const { return {x + b.dx, y + b.dy, pressure}; }
    // Pressure: b's; when b has none, this one's.
    PointVector operator-(PointVector const& b) const { return {x - b.x, y - b.y, b.pressure ? b.pressure : pressure}; }
    PointVector operator-(Offset b) const { return {x - b.dx, y - b.dy, pressure}; }
    PointVector operator*(double s) const { return {x * s, y * s, pressure}; }
    PointVector operator-() const { return {-x, -y, pressure}; }

    // this + b x c, without pressure.
    PointVector project(PointVector const& b, double c) const { return {x + b.x * c, y + b.y * c}; }
    // The vector scaled to length 1 (the zero vector stays zero), without pressure.
    PointVector unit() const;
    // (y, -x), without pressure.
    PointVector perpendicular() const { return {y, -x}; }
    // The point at t between this and b. A point with a non-finite coordinate is replaced by the other one first;
    // a missing pressure is taken from the other point.
    PointVector lerp(PointVector const& b, double t) const;
    // This point rotated about c by r radians; keeps the pressure.
    PointVector rotAround(PointVector const& c, double r) const;
    // The same by the sine and cosine of the angle.
    PointVector rotAround(PointVector const& c, double sin, double cos) const;
    PointVector copyWith(std::optional<double> newPressure) const { return {x, y, newPressure}; }

    double dot(PointVector const& b) const { return x * b.x + y * b.y; }
    double length() const { return std::sqrt(x * x + y * y); }
    double distanceSquaredTo(PointVector const& b) const { return (x - b.x) * (x - b.x) + (y - b.y) * (y - b.y); }
    double distanceTo(PointVector const& b) const { return std::sqrt(distanceSquaredTo(b)); }

    friend bool operator==(PointVector const&, PointVector const&) = default;
    // A plain position equals a point vector with the same coordinates, whatever its pressure.
    friend bool operator==(PointVector const& a, Offset b) { return a.x == b.dx && a.y == b.dy; }
};

} // namespace inkvane
