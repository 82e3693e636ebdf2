#include "engine/painting/icon_glyphs.hpp"

#include "engine/painting/canvas.hpp"

#include <cmath>
#include <functional>
#include <unordered_map>
#include <vector>

namespace inkvane {

namespace {

// One part of a glyph in the unit square: a path that is filled or stroked with a round pen.
struct GlyphPart {
    Path path;
    bool filled;
};
using Glyph = std::vector<GlyphPart>;

constexpr double kPen = 0.09;

Path polyline(std::initializer_list<Offset> points, bool closed = false)
{
    Path p;
    bool first = true;
    for (Offset o : points) {
        if (first)
            p.moveTo(o.dx, o.dy);
        else
            p.lineTo(o.dx, o.dy);
        first = false;
    }
    if (closed)
        p.close();
    return p;
}

Path rect(double l, double t, double r, double b)
{
    Path p;
    p.addRect({l, t, r, b});
    return p;
}

Path oval(double l, double t, double r, double b)
{
    Path p;
    p.addOval({l, t, r, b});
    return p;
}

Path star()
{
    Path p;
    for (int i = 0; i < 10; ++i) {
        double radius = i % 2 ? 0.18 : 0.42;
        double angle = i * M_PI / 5 - M_PI / 2;
        double x = 0.5 + radius * std::cos(angle), y = 0.53 + radius * std::sin(angle);
        if (i == 0)
            p.moveTo(x, y);
        else
            p.lineTo(x, y);
    }
    p.close();
    return p;
}

// A crescent: the arc of the outer circle, back along an inner circle.
Path crescent()
{
    Path p;
    int const n = 24;
    for (int i = 0; i <= n; ++i) {
        double a = M_PI * 0.25 + 1.5 * M_PI * i / n;
        double x = 0.5 + 0.38 * std::cos(a), y = 0.5 + 0.38 * std::sin(a);
        i == 0 ? p.moveTo(x, y) : p.lineTo(x, y);
    }
    for (int i = n; i >= 0; --i) {
        double a = M_PI * 0.25 + 1.5 * M_PI * i / n;
        p.lineTo(0.66 + 0.3 * std::cos(a), 0.34 + 0.3 * std::sin(a));
    }
    p.close();
    return p;
}

Path sunRays()
{
    Path p;
    for (int i = 0; i < 8; ++i) {
        double a = i * M_PI / 4;
        p.moveTo(0.5 + 0.3 * std::cos(a), 0.5 + 0.3 * std::sin(a));
        p.lineTo(0.5 + 0.44 * std::cos(a), 0.5 + 0.44 * std::sin(a));
    }
    return p;
}

std::unordered_map<char32_t, Glyph> const& glyphs()
{
    static const std::unordered_map<char32_t, Glyph> table = [] {
        std::unordered_map<char32_t, Glyph> g;
        // Tools.
        g[0xE443] = {
            {polyline({{0.28, 0.12}, {0.28, 0.84}, {0.45, 0.67}, {0.58, 0.92}, {0.68, 0.87}, {0.56, 0.62}, {0.8, 0.62}},
                 true),
                true}}; // pointer arrow
        g[0xE8D7] = {{polyline({{0.18, 0.82}, {0.72, 0.28}}), false}, {polyline({{0.66, 0.2}, {0.8, 0.34}}), false},
            {polyline({{0.12, 0.88}, {0.2, 0.66}, {0.34, 0.8}}, true), true}}; // pencil
        g[0xF4E0] = {{polyline({{0.2, 0.8}, {0.8, 0.2}}), false}}; // line
        g[0xF291] = {{rect(0.12, 0.38, 0.58, 0.84), false}, {oval(0.44, 0.14, 0.88, 0.58), false}}; // shapes
        g[0xE12E] = {{polyline({{0.2, 0.8}, {0.78, 0.22}}), false},
            {polyline({{0.46, 0.2}, {0.8, 0.2}, {0.8, 0.54}}), false}}; // arrow
        g[0xE5E4] = {{polyline({{0.12, 0.62}, {0.5, 0.24}, {0.8, 0.54}, {0.46, 0.88}, {0.3, 0.88}}, true), false},
            {polyline({{0.3, 0.44}, {0.6, 0.74}}), false}}; // eraser
        g[0xF8E5] = {{polyline({{0.5, 0.1}, {0.5, 0.9}}), false}, {polyline({{0.1, 0.5}, {0.9, 0.5}}), false},
            {polyline({{0.38, 0.22}, {0.5, 0.1}, {0.62, 0.22}}), false},
            {polyline({{0.38, 0.78}, {0.5, 0.9}, {0.62, 0.78}}), false},
            {polyline({{0.22, 0.38}, {0.1, 0.5}, {0.22, 0.62}}), false},
            {polyline({{0.78, 0.38}, {0.9, 0.5}, {0.78, 0.62}}), false}}; // move
        g[0xECAF]
            = {{polyline({{0.2, 0.2}, {0.8, 0.2}}), false}, {polyline({{0.5, 0.2}, {0.5, 0.84}}), false}}; // text "T"
        g[0xF47C] = {{polyline({{0.3, 0.64}, {0.62, 0.16}, {0.82, 0.3}, {0.5, 0.78}}, true), false},
            {rect(0.1, 0.86, 0.9, 0.94), true}}; // marker over a bar
        g[0xF254] = {{polyline({{0.12, 0.34}, {0.12, 0.12}, {0.34, 0.12}}), false},
            {polyline({{0.66, 0.12}, {0.88, 0.12}, {0.88, 0.34}}), false},
            {polyline({{0.88, 0.66}, {0.88, 0.88}, {0.66, 0.88}}), false},
            {polyline({{0.34, 0.88}, {0.12, 0.88}, {0.12, 0.66}}), false}}; // capture corners
        g[0xF369] = {{polyline({{0.24, 0.28}, {0.3, 0.88}, {0.7, 0.88}, {0.76, 0.28}}), false},
            {polyline({{0.14, 0.24}, {0.86, 0.24}}), false},
            {polyline({{0.4, 0.24}, {0.42, 0.12}, {0.58, 0.12}, {0.6, 0.24}}), false}}; // bin
        g[0xF8A1] = {{crescent(), true}}; // moon (dark theme)
        g[0xF87D] = {{oval(0.34, 0.34, 0.66, 0.66), true}, {sunRays(), false}}; // sun (light theme)
        g[0xF185] = {{rect(0.12, 0.16, 0.88, 0.84), false}, {polyline({{0.42, 0.16}, {0.42, 0.84}}), false}};
        // Framework icons.
        g[0xE4E3] = {{polyline({{0.56, 0.14}, {0.16, 0.14}, {0.16, 0.86}, {0.56, 0.86}}), false},
            {polyline({{0.4, 0.5}, {0.9, 0.5}}), false},
            {polyline({{0.74, 0.34}, {0.9, 0.5}, {0.74, 0.66}}), false}}; // exit
        g[0xE353] = {{polyline({{0.28, 0.4}, {0.72, 0.4}, {0.5, 0.64}}, true), true}}; // drop-down
        g[0xE156] = {{polyline({{0.16, 0.52}, {0.4, 0.76}, {0.86, 0.28}}), false}}; // check mark
        g[0xF68A] = {{rect(0.16, 0.16, 0.84, 0.84), false}}; // square
        g[0xF00D8] = {{oval(0.14, 0.14, 0.86, 0.86), false}}; // circle
        g[0xF01D4] = {{star(), false}}; // star
        g[0xF0306] = {{polyline({{0.5, 0.1}, {0.9, 0.5}, {0.5, 0.9}, {0.1, 0.5}}, true), false}};
        return g;
    }();
    return table;
}

} // namespace

bool hasIconGlyph(char32_t codePoint) { return glyphs().contains(codePoint); }

void drawIconGlyph(Canvas& canvas, char32_t codePoint, Rect const& box, Color color)
{
    static const Glyph missing = {{rect(0.15, 0.1, 0.85, 0.9), false}};
    auto it = glyphs().find(codePoint);
    Glyph const& glyph = it == glyphs().end() ? missing : it->second;
    Paint stroke;
    stroke.color = color;
    stroke.style = PaintingStyle::stroke;
    stroke.strokeWidth = kPen;
    stroke.strokeCap = StrokeCap::round;
    stroke.strokeJoin = StrokeJoin::round;
    Paint fill;
    fill.color = color;
    canvas.save();
    canvas.translate(box.left, box.top);
    canvas.scale(box.width(), box.height());
    for (GlyphPart const& part : glyph)
        canvas.drawPath(part.path, part.filled ? fill : stroke);
    canvas.restore();
}

} // namespace inkvane
