#include "logic/widgets/custom_cursor_overlay.hpp"

#include "engine/painting/canvas.hpp"
#include "engine/painting/text_layout.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

namespace inkvane {

namespace {

constexpr double kEraserDiameter = 40.0;

Paint roundLine(Color color, double width)
{
    Paint p;
    p.color = color;
    p.style = PaintingStyle::stroke;
    p.strokeWidth = width;
    p.strokeCap = StrokeCap::round;
    return p;
}

} // namespace

CursorPainter::CursorPainter(Fields fields)
    : m_fields(std::move(fields))
{
}

bool CursorPainter::shouldRepaint(CustomPainter const& oldPainter) const
{
    auto const* old = dynamic_cast<CursorPainter const*>(&oldPainter);
    if (!old)
        return true;
    Fields const& o = old->m_fields;
    return m_fields.position != o.position || m_fields.tool != o.tool || m_fields.toolOptions != o.toolOptions
        || m_fields.isPointerDown != o.isPointerDown || m_fields.scale != o.scale;
}

std::optional<Rect> CursorPainter::repaintRegion(CustomPainter const& oldPainter, Size) const
{
    auto const* old = dynamic_cast<CursorPainter const*>(&oldPainter);
    if (!old)
        return std::nullopt;
    const Rect before = old->paintBounds(), after = paintBounds();
    if (before.isEmpty() || after.isEmpty())
        return before.isEmpty() ? after : before;
    return before.expandToInclude(after);
}

Rect CursorPainter::paintBounds() const
{
    const Offset p = m_fields.position;
    if (p.dx < 0 || p.dy < 0)
        return Rect::zero();
    // A blur of sigma s spreads 3 s and a pixel; edges anti-alias one more.
    auto reach = [](double sigma) { return 3 * sigma + 2; };
    double const s = m_fields.scale;
    std::optional<double> preview;
    if (m_fields.toolOptions)
        preview = previewRadius(m_fields.tool, *m_fields.toolOptions, s);
    double const cross = std::max(16 * s / 2, preview.value_or(0)) + 3 * s / 2 + reach(2.0);
    const Rect badge = Rect::fromCircle(p + Offset {12 * s, 12 * s}, 12 * s + s + reach(3.0));
    return Rect::fromCircle(p, cross).expandToInclude(badge);
}

std::optional<double> CursorPainter::previewSize(Tools tool, ToolOptions const& options)
{
    switch (tool) {
    case Tools::draw: return options.draw.strokeWidth;
    case Tools::line: return options.line.strokeWidth;
    case Tools::shapes: return options.shapes.borderWidth;
    case Tools::arrows: return options.arrows.strokeWidth;
    case Tools::erase: return kEraserDiameter;
    case Tools::text: return options.text.fontSize;
    case Tools::hightlight: return options.highlight.strokeWidth;
    default: return std::nullopt;
    }
}

char32_t CursorPainter::toolGlyph(Tools tool)
{
    switch (tool) {
    case Tools::cursor: return 0xE443;
    case Tools::draw: return 0xE8D7;
    case Tools::line: return 0xF4E0;
    case Tools::shapes: return 0xF291;
    case Tools::arrows: return 0xE12E;
    case Tools::erase: return 0xE5E4;
    case Tools::move: return 0xF8E5;
    case Tools::text: return 0xECAF;
    case Tools::hightlight: return 0xF47C;
    case Tools::screenshot: return 0xF254;
    }
    return 0xE443;
}

void CursorPainter::paint(Canvas& canvas, Size) const
{
    if (m_fields.position.dx < 0 || m_fields.position.dy < 0)
        return;
    // The same shapes at every pointer move.
    canvas.setReusesCoverage(true);
    drawBaseCursor(canvas);
    drawSizePreviewCircle(canvas);
    drawIconBadge(canvas);
    canvas.setReusesCoverage(false);
}

void CursorPainter::drawBaseCursor(Canvas& canvas) const
{
    double const s = m_fields.scale, half = 16 * s / 2;
    const Offset p = m_fields.position;
    Paint halo = roundLine(Color(0xFFFFFFFF), 1.5 * s);
    halo.maskFilterBlurSigma = 2.0;
    Paint line = roundLine(Color(0xFF000000), 1.5 * s);
    for (Paint const& paint : {halo, line}) {
        canvas.drawLine(p - Offset {half, 0}, p + Offset {half, 0}, paint);
        canvas.drawLine(p - Offset {0, half}, p + Offset {0, half}, paint);
    }
}

std::optional<double> CursorPainter::previewRadius(Tools tool, ToolOptions const& options, double scale)
{
    auto size = previewSize(tool, options);
    if (!size || !(*size > 0))
        return std::nullopt;
    double const radius = *size / 2 * scale;
    if (radius < 2.0)
        return std::nullopt;
    return radius;
}

void CursorPainter::drawSizePreviewCircle(Canvas& canvas) const
{
    if (!m_fields.toolOptions)
        return;
    auto found = previewRadius(m_fields.tool, *m_fields.toolOptions, m_fields.scale);
    if (!found)
        return;
    double const radius = *found;
    Paint disc;
    disc.color = Color(0x33FFFFFF);
    canvas.drawCircle(m_fields.position, radius, disc);
    Paint ring;
    ring.color = Color(0xFFFFFFFF);
    ring.style = PaintingStyle::stroke;
    ring.strokeWidth = (m_fields.isPointerDown ? 3 : 1.5) * m_fields.scale;
    canvas.drawCircle(m_fields.position, radius, ring);
}

void CursorPainter::drawIconBadge(Canvas& canvas) const
{
    double const s = m_fields.scale;
    const Offset c = m_fields.position + Offset {12 * s, 12 * s};
    double const radius = 12 * s;
    Paint glow;
    glow.color = Color(0xFFFFFFFF);
    glow.maskFilterBlurSigma = 3.0;
    canvas.drawCircle(c, radius, glow);
    Paint ring;
    ring.color = Color(0xFF000000);
    ring.style = PaintingStyle::stroke;
    ring.strokeWidth = s;
    canvas.drawCircle(c, radius, ring);

    TextStyle style;
    style.fontFamily = kToolIconFontFamily;
    style.color = Color(0xFF000000);
    style.fontSize = 16 * s;
    TextPainter glyph(utf8(toolGlyph(m_fields.tool)), style);
    glyph.layout();
    glyph.paint(canvas, c - Offset {glyph.width() / 2, glyph.height() / 2});
}

WidgetRef CustomCursorOverlay::build(BuildContext&) const
{
    if (m_fields.tool == Tools::cursor)
        return SizedBox::shrink();
    return make<CustomPaint>(std::make_shared<CursorPainter>(m_fields), SizedBox::expand());
}

} // namespace inkvane
