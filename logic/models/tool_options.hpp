#pragma once

#include <optional>

#include "engine/painting/color.hpp"
#include "logic/models/tools.hpp"

// The user's choices per tool. Records are immutable values changed through copyWith, which replaces the given
// fields and keeps the others. They deliberately have no equality: every replacement counts as a change.
namespace inkvane {

struct StrokeToolOptions {
    StrokePattern pattern = StrokePattern::solid;
    double strokeWidth = 4.0;
    Color color {0xFFF44336};
    bool twoSidedArrow = false;

    struct Changes {
        std::optional<StrokePattern> pattern {};
        std::optional<double> strokeWidth {};
        std::optional<Color> color {};
        std::optional<bool> twoSidedArrow {};
    };
    StrokeToolOptions copyWith(Changes const& changes) const;
    StrokeToolOptions copyWith() const { return *this; }
};

struct ShapeToolOptions {
    ShapeKind shape = ShapeKind::square;
    ShapeFillStyle fillStyle = ShapeFillStyle::stroke;
    BorderPattern borderPattern = BorderPattern::solid;
    double borderWidth = 4.0;
    Color color {0xFFF44336};

    struct Changes {
        std::optional<ShapeKind> shape {};
        std::optional<ShapeFillStyle> fillStyle {};
        std::optional<BorderPattern> borderPattern {};
        std::optional<double> borderWidth {};
        std::optional<Color> color {};
    };
    ShapeToolOptions copyWith(Changes const& changes) const;
    ShapeToolOptions copyWith() const { return *this; }
};

struct TextToolOptions {
    double fontSize = 16.0;
    Color textColor {0xFFFFFFFF};
    Color backgroundColor {0xCC000000};
    bool isBold = false;

    struct Changes {
        std::optional<double> fontSize {};
        std::optional<Color> textColor {};
        std::optional<Color> backgroundColor {};
        std::optional<bool> isBold {};
    };
    TextToolOptions copyWith(Changes const& changes) const;
    TextToolOptions copyWith() const { return *this; }
};

struct HighlightToolOptions {
    double strokeWidth = 20.0;
    Color color {0x66FFFF00};

    struct Changes {
        std::optional<double> strokeWidth {};
        std::optional<Color> color {};
    };
    HighlightToolOptions copyWith(Changes const& changes) const;
    HighlightToolOptions copyWith() const { return *this; }
};

// One option record per tool. Default-constructed records hold the defaults.
struct ToolOptions {
    StrokeToolOptions draw;
    StrokeToolOptions line;
    ShapeToolOptions shapes;
    StrokeToolOptions arrows;
    TextToolOptions text;
    HighlightToolOptions highlight;

    static ToolOptions defaults() { return {}; }

    struct Changes {
        std::optional<StrokeToolOptions> draw {};
        std::optional<StrokeToolOptions> line {};
        std::optional<ShapeToolOptions> shapes {};
        std::optional<StrokeToolOptions> arrows {};
        std::optional<TextToolOptions> text {};
        std::optional<HighlightToolOptions> highlight {};
    };
    ToolOptions copyWith(Changes const& changes) const;
    ToolOptions copyWith() const { return *this; }
};

} // namespace inkvane
