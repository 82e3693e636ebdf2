#pragma once

#include "engine/painting/color.hpp"

#include <optional>

namespace inkvane {

enum class PaintingStyle { fill, stroke };
enum class StrokeCap { butt, round, square };
enum class StrokeJoin { miter, round, bevel };

// How a shape is drawn. Fills use the non-zero rule; everything is anti-aliased.
struct Paint {
    Color color {0xFF000000};
    PaintingStyle style = PaintingStyle::fill;
    double strokeWidth = 0.0;
    StrokeCap strokeCap = StrokeCap::butt;
    StrokeJoin strokeJoin = StrokeJoin::miter;
    double strokeMiterLimit = 4.0;
    // A normal Gaussian blur of the drawn shape, sigma in local units.
    std::optional<double> maskFilterBlurSigma;
};

} // namespace inkvane
