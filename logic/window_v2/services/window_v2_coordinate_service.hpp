#pragma once

#include <cstdint>
#include <unordered_map>

#include "engine/painting/geometry.hpp"

namespace inkvane {

// The device pixel ratio of each overlay window, and the conversion of window-local positions to desktop ones.
class WindowV2CoordinateService {
public:
    static WindowV2CoordinateService& instance();

    void setDevicePixelRatio(std::int64_t windowNumber, double ratio) { devicePixelRatios[windowNumber] = ratio; }
    // 1.0 for a window that never reported one.
    double getDevicePixelRatio(std::int64_t windowNumber) const;
    // The desktop position of a point of the window; the ratio plays no part, both are in points.
    Offset localToGlobal(Offset localPosition, std::int64_t windowNumber, Offset windowPosition) const;

    std::unordered_map<std::int64_t, double> devicePixelRatios;
};

} // namespace inkvane
