#include "logic/window_v2/services/window_v2_coordinate_service.hpp"

namespace inkvane {

WindowV2CoordinateService& WindowV2CoordinateService::instance()
{
    static WindowV2CoordinateService service;
    return service;
}

double WindowV2CoordinateService::getDevicePixelRatio(std::int64_t windowNumber) const
{
    auto it = devicePixelRatios.find(windowNumber);
    return it == devicePixelRatios.end() ? 1.0 : it->second;
}

Offset WindowV2CoordinateService::localToGlobal(Offset localPosition, std::int64_t, Offset windowPosition) const
{
    return localPosition + windowPosition;
}

} // namespace inkvane
