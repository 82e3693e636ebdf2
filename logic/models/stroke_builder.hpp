#pragma once

#include <optional>
#include <string>

#include "engine/painting/geometry.hpp"
#include "logic/models/stroke.hpp"
#include "logic/models/tool_options.hpp"
#include "logic/models/tools.hpp"

// How a new mark is dressed from the user's current tool options. Positions are desktop points, y downwards.
namespace inkvane {

// The pressure of the marks that keep no pen reading: lines, arrows and new text boxes.
inline constexpr double kFixedPressure = 0.5;
// A press doubles its first sample this far to the right, so that a click with the pen paints a dot.
inline constexpr Offset kDotOffset {0.001, 0};

// The stroke a press with `tool` at `at` starts, from that tool's options: a pen or highlighter stroke of the sample
// and its dot partner, both at `pressure`; a line or an arrow of the one point at the fixed pressure; a shape whose
// start and end are both `at`. None for the tools that drag no stroke (cursor, erase, move, text, screenshot).
std::optional<Stroke> strokeStartedBy(Tools tool, ToolOptions const& options, Offset at, double pressure);

// The annotation a text box commits at `anchor`. The size, weight and background are the options' now; the colour,
// width and pressures are those of the annotation it replaces, or for a new box the options' text colour, no width
// and the fixed pressure.
Stroke textBoxStroke(TextToolOptions const& options, Offset anchor, std::string text, Stroke const* replaced = nullptr);

} // namespace inkvane
