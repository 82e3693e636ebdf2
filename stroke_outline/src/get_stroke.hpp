#pragma once

#include <memory>
#include <vector>

#include "stroke_outline/src/point_vector.hpp"
#include "stroke_outline/src/stroke_options.hpp"

namespace inkvane {

// One smoothed point of a stroke.
struct StrokePoint {
    PointVector point;
    // Unit vector from this point back to the previous one; zero when they coincide.
    PointVector vector;
    double lengthSoFar = 0;
};

// The outline polygon of a pressure-sensitive stroke through `points`, with round caps at both ends.
std::vector<PointVector> getStroke(std::vector<PointVector> const& points, StrokeOptions const& options = {});

// Smooths the input, drops points until the stroke is `size` long, and measures the length along the way.
std::vector<StrokePoint> getStrokePoints(std::vector<PointVector> const& points, StrokeOptions const& options = {});

// Places a left and a right outline point beside each stroke point, rounds sharp corners, and closes the polygon:
// left side, end cap, right side reversed, start cap.
std::vector<PointVector> getStrokeOutlinePoints(std::vector<StrokePoint> const& points,
    StrokeOptions const& options = {});

// The outline of a stroke that grows point by point, as getStroke gives it, at the cost of the points added since
// the last call rather than of all of them.
class StrokeOutliner {
public:
    StrokeOutliner();
    ~StrokeOutliner();
    // The outline of the points; it is computed afresh unless they continue the points of the last call with the
    // same options.
    std::vector<PointVector> outline(std::vector<PointVector> const& points, StrokeOptions const& options);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Half the outline's width at this pressure.
double getStrokeRadius(double size, double pressure);

} // namespace inkvane
