#pragma once

#include <optional>
#include <string>
#include <string_view>

// The tools and the option enumerations. Text forms ("Tools.draw") appear in log lines; the value names are spelled
// as the program has always printed them, `hightlight` included.
namespace inkvane {

enum class Tools {
    cursor = 0,
    draw = 1,
    line = 2,
    shapes = 3,
    arrows = 4,
    erase = 5,
    move = 6,
    text = 7,
    hightlight = 8,
    screenshot = 10
};

enum class StrokePattern { solid, dashed };
enum class BorderPattern { solid, dashed };
enum class ShapeFillStyle { fill, stroke };
enum class ShapeKind { square, circle, star, diamond };

// The bare value name ("draw").
std::string_view name(Tools value);
std::string_view name(StrokePattern value);
std::string_view name(BorderPattern value);
std::string_view name(ShapeFillStyle value);
std::string_view name(ShapeKind value);

// The text form: type name, a full stop, value name ("Tools.draw").
std::string toString(Tools value);
// "null" for no tool.
std::string toString(std::optional<Tools> value);
// The same, kept for the life of the program: a pointer move logs the tool.
std::string_view textOf(std::optional<Tools> value);
std::string toString(StrokePattern value);
std::string toString(BorderPattern value);
std::string toString(ShapeFillStyle value);
std::string toString(ShapeKind value);

} // namespace inkvane
