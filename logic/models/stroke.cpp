#include "logic/models/stroke.hpp"

#include <algorithm>

#include "engine/painting/text_measurer.hpp"

namespace inkvane {

Rect Stroke::bounds() const
{
    if (tool == Tools::text && text && !points.empty()) {
        auto weight = isBold.value_or(false) ? FontWeight::bold : FontWeight::normal;
        TextMetrics const m = TextMeasurer::shared().measure(*text, fontSize.value_or(kDefaultFontSize), weight);
        Offset const a = points.front();
        return Rect::fromLTRB(a.dx, a.dy, a.dx + m.width + 2 * kTextPadding, a.dy + m.height + 2 * kTextPadding)
            .inflate(width);
    }
    if (tool == Tools::shapes && startPosition && endPosition)
        return Rect::fromPoints(*startPosition, *endPosition).inflate(width);
    if (points.empty())
        return Rect::zero();
    Rect r {points[0].dx, points[0].dy, points[0].dx, points[0].dy};
    for (auto const& p : points) {
        r.left = std::min(r.left, p.dx);
        r.top = std::min(r.top, p.dy);
        r.right = std::max(r.right, p.dx);
        r.bottom = std::max(r.bottom, p.dy);
    }
    return r.inflate(width);
}

std::vector<PointVector> Stroke::pointVectors() const
{
    std::vector<PointVector> result;
    result.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        result.push_back(pointVector(i));
    return result;
}

} // namespace inkvane
