#pragma once

#include <cstdint>
#include <memory>
#include <span>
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
std::vector<PointVector> getStrokeOutlinePoints(
    std::vector<StrokePoint> const& points, StrokeOptions const& options = {});

// An outline in two parts: `head` from its first point on, then `tailReversed` read backwards. A stroke being drawn
// extends the final points at the outline's end (its right side with the start cap) at their front; kept reversed,
// they grow at the back and are never copied again.
struct OutlineParts {
    std::span<PointVector const> head;
    std::span<PointVector const> tailReversed;

    std::size_t size() const { return head.size() + tailReversed.size(); }
    bool empty() const { return size() == 0; }
    PointVector const& operator[](std::size_t i) const
    {
        return i < head.size() ? head[i] : tailReversed[size() - 1 - i];
    }
};

// The outline of a stroke that grows point by point, as getStroke gives it, at the cost of the points added since
// the last call rather than of all of them.
class StrokeOutliner {
public:
    StrokeOutliner();
    ~StrokeOutliner();
    // The outline of the points, valid until the next call. The caller tells how many of the points are, in order,
    // those of the last call (a stroke being drawn grows, or moves its last point): when they hold every point that
    // call read as final and the options are the same, only the rest are read; otherwise all are, afresh.
    OutlineParts outline(std::span<PointVector const> points, std::size_t unchanged, StrokeOptions const& options);

    // What the last outline shares with every later one until an outline is computed afresh: its first `finalLead`
    // points are their first, its last `finalTrail` points their last.
    std::size_t finalLead() const { return m_lead; }
    std::size_t finalTrail() const { return m_trail; }
    // Changes whenever an outline is computed afresh.
    std::uint64_t run() const { return m_run; }
    // The box of the last outline's points; coordinates that are not numbers are left out (zero when all are).
    Rect bounds() const { return m_bounds; }

private:
    struct State;
    std::unique_ptr<State> m_state;
    // The outline when it is computed whole.
    std::vector<PointVector> m_whole;
    std::size_t m_lead = 0;
    std::size_t m_trail = 0;
    std::uint64_t m_run = 0;
    Rect m_bounds;
};

// Half the outline's width at this pressure.
double getStrokeRadius(double size, double pressure);

} // namespace inkvane
