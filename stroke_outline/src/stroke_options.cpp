#include "stroke_outline/src/stroke_options.hpp"

namespace inkvane {

namespace {

void combine(std::size_t& seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace

double StrokeEasings::identity(double t) { return t; }

double StrokeEasings::easeInOut(double t) { return t * (2 - t); }

double StrokeEasings::easeOutCubic(double t) { return (t - 1) * (t - 1) * (t - 1) + 1; }

StrokeEndOptions::StrokeEndOptions(bool roundCap, double taperLength, StrokeEasing easing)
    : roundCap(roundCap)
    , hasTaper(taperLength != 0)
    , taperLength(taperLength == -1 ? std::nullopt : std::optional<double>(taperLength))
    , easing(easing)
{
}

StrokeOptions StrokeOptions::copyWith(std::optional<double> newSize) const
{
    StrokeOptions options;
    options.size = newSize.value_or(size);
    options.start = start;
    options.end = end;
    return options;
}

} // namespace inkvane

std::size_t std::hash<inkvane::StrokeEndOptions>::operator()(inkvane::StrokeEndOptions const& o) const noexcept
{
    std::size_t seed = std::hash<bool>()(o.roundCap);
    inkvane::combine(seed, std::hash<bool>()(o.hasTaper));
    inkvane::combine(seed, std::hash<std::optional<double>>()(o.taperLength));
    inkvane::combine(seed, std::hash<inkvane::StrokeEasing>()(o.easing));
    return seed;
}

std::size_t std::hash<inkvane::StrokeOptions>::operator()(inkvane::StrokeOptions const& o) const noexcept
{
    std::size_t seed = std::hash<double>()(o.size);
    inkvane::combine(seed, std::hash<double>()(o.pressureInfluence));
    inkvane::combine(seed, std::hash<double>()(o.outlineSpacing));
    inkvane::combine(seed, std::hash<double>()(o.inputDamping));
    inkvane::combine(seed, std::hash<inkvane::StrokeEasing>()(o.easing));
    inkvane::combine(seed, std::hash<bool>()(o.inferPressure));
    inkvane::combine(seed, std::hash<inkvane::StrokeEndOptions>()(o.start));
    inkvane::combine(seed, std::hash<inkvane::StrokeEndOptions>()(o.end));
    inkvane::combine(seed, std::hash<bool>()(o.lastPointExact));
    return seed;
}
