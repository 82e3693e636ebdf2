#pragma once

#include "engine/painting/path.hpp"

#include <optional>
#include <vector>

namespace inkvane {

// The interval lengths of a dash pattern, drawn and empty alternately. An odd number of values is held twice over,
// so that drawn and empty keep alternating.
class CircularIntervalList {
public:
    explicit CircularIntervalList(std::vector<double> values);

    std::vector<double> const& values() const { return m_values; }
    size_t size() const { return m_values.size(); }
    // The sum of the values, computed on first use.
    double total() const;

private:
    std::vector<double> m_values;
    mutable std::optional<double> m_total;
};

// The dash pieces of every contour of the source, each piece its own contour. The intervals are shrunk per contour
// so that a whole number of periods fits its length, and the pattern starts at a distance of zero or below computed
// from the length.
Path dashPath(Path const& source, CircularIntervalList const& intervals);

} // namespace inkvane
