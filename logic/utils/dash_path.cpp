#include "logic/utils/dash_path.hpp"

#include <cmath>

namespace inkvane {

CircularIntervalList::CircularIntervalList(std::vector<double> values)
    : m_values(std::move(values))
{
    if (m_values.size() % 2 == 1)
        m_values.insert(m_values.end(), m_values.begin(), m_values.end());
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

Path dashPath(const Path& source, const CircularIntervalList& intervals)
{
    Path dashed;
    const double total = intervals.total();
    const size_t n = intervals.size();
    // A pattern without length would never advance.
    if (n == 0 || !(total > 0))
        return dashed;
    std::vector<double> fitted(n);
    for (const PathMetric& metric : PathMetrics(source)) {
        const double length = metric.length();
        double distance = length - std::ceil(length / total * static_cast<double>(n)) * total;
        const double periods = std::ceil(length / total);
        const double shrink = (total - length / periods) / static_cast<double>(n);
        for (size_t i = 0; i < n; ++i)
            fitted[i] = intervals.values()[i] - shrink;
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

}
