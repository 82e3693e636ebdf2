#pragma once

#include <cstdint>
#include <string>

#include "engine/painting/geometry.hpp"

namespace inkvane {

// The application's record of one display. Two records are the same display exactly when their ids are equal.
struct DisplayInfo {
    std::int64_t id = 0;
    Rect bounds {};
    Rect workArea {};
    double dpiX = 96;
    double dpiY = 96;
    bool isPrimary = false;
    std::string deviceName {};

    friend bool operator==(DisplayInfo const& a, DisplayInfo const& b) { return a.id == b.id; }

    std::string toString() const;
};

} // namespace inkvane
