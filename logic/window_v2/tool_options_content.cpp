#include "logic/window_v2/tool_options_content.hpp"

#include "engine/painting/canvas.hpp"
#include "engine/painting/text_layout.hpp"
#include "engine/widgets/animation.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/builders.hpp"
#include "engine/widgets/flex.hpp"
#include "engine/widgets/material.hpp"
#include "engine/widgets/slider.hpp"
#include "engine/widgets/text.hpp"
#include "logic/theme_provider.hpp"
#include "logic/window_v2/services/window_v2_state.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>

namespace inkvane {

namespace {

constexpr Color kWhite {0xFFFFFFFF};
constexpr Color kBlack {0xFF000000};
constexpr Color kTransparent {0x00000000};
constexpr Color kNoBackground {0x00000000};
constexpr Color kNoBackgroundLine {0xFFF44336};
constexpr char32_t kCheckGlyph = 0xE156;

constexpr std::array<Color, 8> kStandardPalette {Color(0xFFF44336), Color(0xFF4CAF50), Color(0xFF2196F3),
    Color(0xFF000000), Color(0xFFFFFFFF), Color(0xFFFFEB3B), Color(0xFF9C27B0), Color(0xFFFF9800)};
constexpr std::array<Color, 8> kHighlightPalette {Color(0x66FFFF00), Color(0x66FF0000), Color(0x6600FF00),
    Color(0x660000FF), Color(0x66FF00FF), Color(0x6600FFFF), Color(0x66FFA500), Color(0x66999999)};
constexpr std::array<Color, 7> kBackgroundPalette {kNoBackground, Color(0xCC000000), Color(0xFFFFFFFF),
    Color(0xFFFFEB3B), Color(0xFF2196F3), Color(0xFF4CAF50), Color(0xFFF44336)};

WindowV2State& shared() { return WindowV2State::instance(); }

std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

// A label with a number shows the number truncated to an integer.
std::string withNumber(std::string const& label, double value)
{
    return label + std::to_string(static_cast<long long>(std::trunc(value)));
}

WidgetRef gap(double height) { return make<SizedBox>(std::nullopt, height); }

WidgetRef sectionLabel(BuildContext& context, std::string const& text)
{
    TextStyle style;
    style.fontSize = 12;
    style.letterSpacing = -0.5;
    style.color = ThemeProvider::of(context).mutedText;
    return make<Text>(upper(text), style);
}

WidgetRef column(WidgetList children)
{
    return make<Column>(
        FlexConfig {Axis::vertical, MainAxisAlignment::start, MainAxisSize::min, CrossAxisAlignment::start},
        std::move(children));
}

// Groups of (label, control), 8 points between a label and its control and 16 between groups.
WidgetRef section(BuildContext& context, std::vector<std::pair<std::string, WidgetRef>> groups)
{
    WidgetList children;
    for (auto& [label, control] : groups) {
        if (!children.empty())
            children.push_back(gap(16));
        children.push_back(sectionLabel(context, label));
        children.push_back(gap(8));
        children.push_back(std::move(control));
    }
    return column(std::move(children));
}

// One option button: filled with the accent when selected; a tap reports its value even when already selected.
WidgetRef optionButton(
    BuildContext& context, std::string const& label, bool selected, double radius, std::function<void()> onTap)
{
    auto const& theme = ThemeProvider::of(context);
    BoxDecoration box;
    box.color = selected ? theme.accent : kTransparent;
    box.border = Border::all(1, selected ? theme.accent : theme.border);
    box.borderRadius = BorderRadius::all(radius);
    TextStyle style;
    style.color = selected ? kWhite : theme.mutedText;
    style.fontWeight = selected ? FontWeight::bold : FontWeight::normal;
    GestureDetectorOptions tap;
    tap.onTap = std::move(onTap);
    tap.behavior = HitTestBehavior::opaque;
    return make<GestureDetector>(tap,
        make<DecoratedBox>(box, make<Padding>(EdgeInsets::symmetric(12, 6), make<Center>(make<Text>(label, style)))));
}

// Two option buttons sharing the row's width, 8 points apart.
template <typename T>
WidgetRef optionPair(BuildContext& context, std::array<std::pair<char const*, T>, 2> options, T current, double radius,
    std::function<void(T)> onChanged)
{
    WidgetList children;
    for (auto const& [label, value] : options) {
        if (!children.empty())
            children.push_back(make<SizedBox>(8.0, std::nullopt));
        children.push_back(make<Expanded>(
            optionButton(context, label, current == value, radius, [onChanged, v = value] { onChanged(v); })));
    }
    return make<Row>(FlexConfig {}, std::move(children));
}

WidgetRef slider(double value, double min, double max, int divisions, std::function<void(double)> onChanged)
{
    SliderOptions options;
    options.value = value;
    options.min = min;
    options.max = max;
    options.divisions = divisions;
    options.onChanged = std::move(onChanged);
    return make<Slider>(options);
}

// The red line (and, when selected, the check mark) of the no-background swatch.
class TransparentColorPainter final : public CustomPainter {
public:
    explicit TransparentColorPainter(bool selected)
        : m_selected(selected)
    {
    }
    void paint(Canvas& canvas, Size size) const override
    {
        double const m = m_selected ? 6 : 4;
        Paint line;
        line.color = kNoBackgroundLine;
        line.style = PaintingStyle::stroke;
        line.strokeWidth = 2;
        line.strokeCap = StrokeCap::round;
        canvas.drawLine(Offset {size.width - m, m}, Offset {m, size.height - m}, line);
        if (!m_selected)
            return;
        Paint check;
        check.color = kBlack;
        check.style = PaintingStyle::stroke;
        check.strokeWidth = 1.5;
        check.strokeCap = StrokeCap::round;
        Offset const c {size.width / 2, size.height / 2};
        canvas.drawLine(Offset {c.dx - 3, c.dy}, Offset {c.dx - 1, c.dy + 3}, check);
        canvas.drawLine(Offset {c.dx - 1, c.dy + 3}, Offset {c.dx + 4, c.dy - 3}, check);
    }
    bool shouldRepaint(CustomPainter const& old) const override
    {
        auto const* previous = dynamic_cast<TransparentColorPainter const*>(&old);
        return !previous || previous->m_selected != m_selected;
    }

private:
    bool m_selected;
};

enum class PaletteKind { stroke, standard, background, highlight };

template <std::size_t N>
WidgetRef palette(BuildContext& context, std::array<Color, N> const& colors, Color current, PaletteKind kind,
    std::function<void(Color)> onChanged)
{
    auto const& theme = ThemeProvider::of(context);
    WidgetList swatches;
    for (Color color : colors) {
        bool const selected = color.value == current.value;
        bool const noBackground = kind == PaletteKind::background && color.value == kNoBackground.value;
        BoxDecoration circle;
        circle.shape = BoxShape::circle;
        circle.color = noBackground ? kWhite : color;
        if (selected)
            circle.border = Border::all(3, theme.accent);
        else
            circle.border
                = Border::all(1, kind == PaletteKind::stroke ? Color(0xFF9E9E9E).withAlpha(0x4D) : theme.border);
        WidgetRef mark;
        if (noBackground)
            mark = make<CustomPaint>(std::make_shared<TransparentColorPainter>(selected), SizedBox::expand());
        else if (selected)
            mark = make<Center>(make<Icon>(IconData {kCheckGlyph}, 12.0,
                kind == PaletteKind::highlight ? kBlack : ToolOptionsContent::checkMarkColor(color)));
        InkOptions ink;
        ink.onTap = [onChanged, color] { onChanged(color); };
        ink.customBorder = BorderRadius::all(20);
        swatches.push_back(make<InkWell>(ink, make<SizedBox>(24.0, 24.0, make<DecoratedBox>(circle, mark))));
    }
    return make<Wrap>(WrapConfig {8, 8}, std::move(swatches));
}

WidgetRef strokeSection(BuildContext& context, Tools tool, ToolOptions const& all)
{
    StrokeToolOptions const r = tool == Tools::draw ? all.draw : tool == Tools::line ? all.line : all.arrows;
    auto write = [tool](StrokeToolOptions::Changes changes, StrokeToolOptions const& from) {
        updateStrokeOptions(tool, from.copyWith(changes));
    };
    std::vector<std::pair<std::string, WidgetRef>> groups;
    groups.emplace_back("Pattern",
        optionPair<StrokePattern>(context, {{{"Solid", StrokePattern::solid}, {"Dashed", StrokePattern::dashed}}},
            r.pattern, 16, [write, r](StrokePattern p) { write({.pattern = p}, r); }));
    groups.emplace_back(withNumber("Width: ", r.strokeWidth),
        slider(r.strokeWidth, 1, 20, 19, [write, r](double w) { write({.strokeWidth = w}, r); }));
    if (tool == Tools::arrows)
        groups.emplace_back("Direction",
            optionPair<bool>(context, {{{"One-sided", false}, {"Two-sided", true}}}, r.twoSidedArrow, 16,
                [write, r](bool twoSided) { write({.twoSidedArrow = twoSided}, r); }));
    groups.emplace_back("Color", palette(context, kStandardPalette, r.color, PaletteKind::stroke, [write, r](Color c) {
        write({.color = c}, r);
    }));
    return section(context, std::move(groups));
}

WidgetRef shapeTypeButton(BuildContext& context, ShapeKind kind, bool selected, std::function<void()> onTap)
{
    static constexpr std::array<std::pair<char32_t, char const*>, 4> kShapes {
        {{0xF68A, "Square"}, {0xF00D8, "Circle"}, {0xF01D4, "Star"}, {0xF0306, "Diamond"}}};
    auto const& [glyph, label] = kShapes[static_cast<std::size_t>(kind)];
    auto const& theme = ThemeProvider::of(context);
    Color const foreground = selected ? kWhite : theme.mutedText;
    BoxDecoration box;
    box.color = selected ? theme.accent : kTransparent;
    box.border = Border::all(1, selected ? theme.accent : theme.border);
    box.borderRadius = BorderRadius::all(8);
    TextStyle style;
    style.fontSize = 12;
    style.color = foreground;
    style.fontWeight = selected ? FontWeight::bold : FontWeight::normal;
    GestureDetectorOptions tap;
    tap.onTap = std::move(onTap);
    tap.behavior = HitTestBehavior::opaque;
    return make<GestureDetector>(tap,
        make<DecoratedBox>(box,
            make<Padding>(EdgeInsets::symmetric(12, 6),
                make<Row>(FlexConfig {.mainAxisSize = MainAxisSize::min},
                    WidgetList {make<Icon>(IconData {glyph}, 16.0, foreground), make<SizedBox>(4.0, std::nullopt),
                        make<Text>(label, style)}))));
}

WidgetRef shapeSection(BuildContext& context, ShapeToolOptions const& r)
{
    WidgetList shapes;
    for (ShapeKind kind : {ShapeKind::square, ShapeKind::circle, ShapeKind::star, ShapeKind::diamond})
        shapes.push_back(shapeTypeButton(
            context, kind, r.shape == kind, [r, kind] { updateShapeOptions(r.copyWith({.shape = kind})); }));
    std::vector<std::pair<std::string, WidgetRef>> groups;
    groups.emplace_back("Shape", make<Wrap>(WrapConfig {8, 8}, std::move(shapes)));
    groups.emplace_back("Style",
        optionPair<ShapeFillStyle>(context, {{{"Fill", ShapeFillStyle::fill}, {"Stroke", ShapeFillStyle::stroke}}},
            r.fillStyle, 8, [r](ShapeFillStyle s) { updateShapeOptions(r.copyWith({.fillStyle = s})); }));
    groups.emplace_back("Border",
        optionPair<BorderPattern>(context, {{{"Solid", BorderPattern::solid}, {"Dashed", BorderPattern::dashed}}},
            r.borderPattern, 8, [r](BorderPattern p) { updateShapeOptions(r.copyWith({.borderPattern = p})); }));
    groups.emplace_back(withNumber("Width: ", r.borderWidth),
        slider(r.borderWidth, 1, 20, 19, [r](double w) { updateShapeOptions(r.copyWith({.borderWidth = w})); }));
    groups.emplace_back("Color", palette(context, kStandardPalette, r.color, PaletteKind::standard, [r](Color c) {
        updateShapeOptions(r.copyWith({.color = c}));
    }));
    return section(context, std::move(groups));
}

WidgetRef textSection(BuildContext& context, TextToolOptions const& r)
{
    std::vector<std::pair<std::string, WidgetRef>> groups;
    groups.emplace_back(withNumber("Size: ", r.fontSize),
        slider(r.fontSize, 8, 72, 64, [r](double s) { updateTextOptions(r.copyWith({.fontSize = s})); }));
    groups.emplace_back("Text Color",
        palette(context, kStandardPalette, r.textColor, PaletteKind::standard,
            [r](Color c) { updateTextOptions(r.copyWith({.textColor = c})); }));
    groups.emplace_back("Background Color",
        palette(context, kBackgroundPalette, r.backgroundColor, PaletteKind::background,
            [r](Color c) { updateTextOptions(r.copyWith({.backgroundColor = c})); }));
    groups.emplace_back("Style",
        optionPair<bool>(context, {{{"Normal", false}, {"Bold", true}}}, r.isBold, 16,
            [r](bool bold) { updateTextOptions(r.copyWith({.isBold = bold})); }));
    return section(context, std::move(groups));
}

WidgetRef highlightSection(BuildContext& context, HighlightToolOptions const& r)
{
    std::vector<std::pair<std::string, WidgetRef>> groups;
    groups.emplace_back(withNumber("Width: ", r.strokeWidth),
        slider(r.strokeWidth, 5, 50, 45, [r](double w) { updateHighlightOptions(r.copyWith({.strokeWidth = w})); }));
    groups.emplace_back("Color", palette(context, kHighlightPalette, r.color, PaletteKind::highlight, [r](Color c) {
        updateHighlightOptions(r.copyWith({.color = c}));
    }));
    return section(context, std::move(groups));
}

} // namespace

std::string ToolOptionsContent::title(std::optional<Tools> tool)
{
    switch (tool.value_or(Tools::cursor)) {
    case Tools::draw: return "Draw Options";
    case Tools::line: return "Line Options";
    case Tools::shapes: return "Shape Options";
    case Tools::arrows: return "Arrow Options";
    case Tools::text: return "Text Options";
    case Tools::hightlight: return "Highlight Options";
    default: return "Tool Options";
    }
}

Color ToolOptionsContent::checkMarkColor(Color swatch) { return swatch.computeLuminance() > 0.5 ? kBlack : kWhite; }

WidgetRef ToolOptionsContent::build(BuildContext& context) const
{
    TextStyle titleStyle;
    titleStyle.fontSize = 18;
    titleStyle.fontWeight = FontWeight::bold;
    titleStyle.color = ThemeProvider::of(context).iconColor;
    auto tool = m_tool;
    WidgetRef options = make<ValueListenableBuilder<ToolOptions>>(
        shared().toolOptions, [tool](BuildContext& context, ToolOptions const& all, WidgetRef const&) -> WidgetRef {
            switch (tool.value_or(Tools::cursor)) {
            case Tools::draw:
            case Tools::line:
            case Tools::arrows: return strokeSection(context, *tool, all);
            case Tools::shapes: return shapeSection(context, all.shapes);
            case Tools::text: return textSection(context, all.text);
            case Tools::hightlight: return highlightSection(context, all.highlight);
            default: return SizedBox::shrink();
            }
        });
    return make<AnimatedSize>(
        AnimatedSizeConfig {std::chrono::milliseconds(200), curves::easeInOut, Alignment::topCenter(), true},
        column(WidgetList {make<Text>(title(m_tool), titleStyle), gap(16), options}));
}

void updateStrokeOptions(Tools tool, StrokeToolOptions const& options)
{
    auto& notifier = shared().toolOptions;
    switch (tool) {
    case Tools::draw: notifier.setValue(notifier.value().copyWith({.draw = options})); break;
    case Tools::line: notifier.setValue(notifier.value().copyWith({.line = options})); break;
    case Tools::arrows: notifier.setValue(notifier.value().copyWith({.arrows = options})); break;
    default: break;
    }
}

void updateShapeOptions(ShapeToolOptions const& options)
{
    auto& notifier = shared().toolOptions;
    notifier.setValue(notifier.value().copyWith({.shapes = options}));
}

void updateTextOptions(TextToolOptions const& options)
{
    auto& notifier = shared().toolOptions;
    notifier.setValue(notifier.value().copyWith({.text = options}));
}

void updateHighlightOptions(HighlightToolOptions const& options)
{
    auto& notifier = shared().toolOptions;
    notifier.setValue(notifier.value().copyWith({.highlight = options}));
}

} // namespace inkvane
