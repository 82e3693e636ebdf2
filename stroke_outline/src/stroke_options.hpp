#pragma once

#include <cstddef>
#include <functional>
#include <optional>

namespace inkvane {

using StrokeEasing = double (*)(double);

// Easings are compared by identity, so each is defined once, out of line.
struct StrokeEasings {
    static double identity(double t);
    static double easeInOut(double t);
    static double easeOutCubic(double t);
};

// How one end of a stroke looks: a round cap, and optionally a taper over some length.
struct StrokeEndOptions {
    bool roundCap = true;
    bool hasTaper = false;
    // None selects the automatic length (the larger of the size and the stroke's length).
    std::optional<double> taperLength = 0.0;
    StrokeEasing easing = StrokeEasings::identity;

    // A taper length of 0 means no taper; -1 means a taper of automatic length.
    StrokeEndOptions(bool roundCap, double taperLength, StrokeEasing easing);

    friend bool operator==(StrokeEndOptions const&, StrokeEndOptions const&) = default;
};

// The parameters of the outline algorithm. The defaults are the values this program always uses.
struct StrokeOptions {
    static constexpr StrokeEasing defaultEasing = StrokeEasings::identity;

    double size = 16.0;
    double pressureInfluence = 0.7;
    double outlineSpacing = 0.5;
    double inputDamping = 0.5;
    StrokeEasing easing = defaultEasing;
    bool inferPressure = false;
    StrokeEndOptions start {true, 0.0, StrokeEasings::easeInOut};
    StrokeEndOptions end {true, 0.0, StrokeEasings::easeOutCubic};
    bool lastPointExact = false;

    // The fixed values of this program with the given size (or this one's), keeping this start and end.
    StrokeOptions copyWith(std::optional<double> newSize = std::nullopt) const;

    friend bool operator==(StrokeOptions const&, StrokeOptions const&) = default;
};

} // namespace inkvane

template <> struct std::hash<inkvane::StrokeEndOptions> {
    std::size_t operator()(inkvane::StrokeEndOptions const& o) const noexcept;
};

template <> struct std::hash<inkvane::StrokeOptions> {
    std::size_t operator()(inkvane::StrokeOptions const& o) const noexcept;
};
