#include "logic/utils/dash_path.hpp"

#include <cmath>

namespace inkvane {

namespace {

// Shorter contours are invisible, and their fitted intervals would be too short to step through.
constexpr double kMinContourLength = 1e-6;

} // namespace

CircularIntervalList::CircularIntervalList(std::vector<double> values)
    : m_values(std::move(values))
{
    if (m_values.size() % 2 == 1) {
        // A range of the vector itself may not be inserted into it.
        const std::vector<double> once = m_values;
        m_values.insert(m_values.end(), once.begin(), once.end());
    }
}

double CircularIntervalList::total() const
{
    if (!m_total) {
        double sum = 0;
        for (double v : m_values)
            sum += v;
        m_total = sum;
    }
    return *m_total;
}

Path dashPath(Path const& source, CircularIntervalList const& intervals)
{
    Path dashed;
    double const total = intervals.total();
    const size_t n = intervals.size();
    // A pattern without length would never advance.
    if (n == 0 || !(total > 0))
        return dashed;
    std::vector<double> fitted(n);
    for (PathMetric const& metric : PathMetrics(source)) {
        double const length = metric.length();
        if (!(length >= kMinContourLength))
            continue;
        double distance = length - std::ceil(length / total * static_cast<double>(n)) * total;
        double const periods = std::ceil(length / total);
        double const shrink = (total - length / periods) / static_cast<double>(n);
        for (size_t i = 0; i < n; ++i)
            fitted[i] = intervals.values()[i] - shrink;
        // The start lies about one contour length before the contour. Whole fitted periods there draw nothing, so
        // they are skipped: the loop then runs about twice the intervals per period that fit the length.
        double const period = length / periods;
        distance += std::floor(-distance / period) * period;
        size_t index = 0;
        bool draw = true;
        while (distance < length) {
            double interval = fitted[index];
            index = (index + 1) % n;
            if (draw)
                metric.extractPathInto(dashed, distance, distance + interval);
            distance += interval;
            draw = !draw;
        }
    }
    return dashed;
}

} // namespace inkvane
