#include "logic/models/tools.hpp"

#include "engine/foundation/text_form.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

namespace inkvane {

std::string_view name(Tools value)
{
    switch (value) {
    case Tools::cursor: return "cursor";
    case Tools::draw: return "draw";
    case Tools::line: return "line";
    case Tools::shapes: return "shapes";
    case Tools::arrows: return "arrows";
    case Tools::erase: return "erase";
    case Tools::move: return "move";
    case Tools::text: return "text";
    case Tools::hightlight: return "hightlight";
    case Tools::screenshot: return "screenshot";
    }
    return "?";
}

std::string_view name(StrokePattern value) { return value == StrokePattern::solid ? "solid" : "dashed"; }

std::string_view name(BorderPattern value) { return value == BorderPattern::solid ? "solid" : "dashed"; }

std::string_view name(ShapeFillStyle value) { return value == ShapeFillStyle::fill ? "fill" : "stroke"; }

std::string_view name(ShapeKind value)
{
    switch (value) {
    case ShapeKind::square: return "square";
    case ShapeKind::circle: return "circle";
    case ShapeKind::star: return "star";
    case ShapeKind::diamond: return "diamond";
    }
    return "?";
}

std::string_view textOf(std::optional<Tools> value)
{
    if (!value)
        return kNullText;
    // Every value up to the last, and the form of one outside them, made once from the names.
    constexpr std::size_t kCount = static_cast<std::size_t>(Tools::screenshot) + 1;
    static auto const texts = [] {
        std::array<std::string, kCount + 1> t;
        for (std::size_t i = 0; i < kCount; ++i)
            t[i] = enumText("Tools", name(static_cast<Tools>(i)));
        t[kCount] = enumText("Tools", "?");
        return t;
    }();
    auto const i = static_cast<std::size_t>(*value);
    return texts[std::min(i, kCount)];
}

std::string toString(Tools value) { return std::string(textOf(value)); }

std::string toString(std::optional<Tools> value) { return std::string(textOf(value)); }

std::string toString(StrokePattern value) { return enumText("StrokePattern", name(value)); }

std::string toString(BorderPattern value) { return enumText("BorderPattern", name(value)); }

std::string toString(ShapeFillStyle value) { return enumText("ShapeFillStyle", name(value)); }

std::string toString(ShapeKind value) { return enumText("ShapeKind", name(value)); }

} // namespace inkvane
