#include "engine/widgets/text.hpp"

#include "engine/widgets/basic.hpp"

namespace inkvane {

RenderParagraph::RenderParagraph(std::string text, TextStyle style)
    : m_painter(std::move(text), std::move(style))
{
    m_painter.layout();
}

void RenderParagraph::setText(std::string text, TextStyle style)
{
    auto const& old = m_painter.style();
    bool const same = text == m_painter.text() && style.color == old.color && style.fontSize == old.fontSize
        && style.fontWeight == old.fontWeight && style.fontFamily == old.fontFamily
        && style.letterSpacing == old.letterSpacing && style.shadows.empty() && old.shadows.empty();
    if (same)
        return;
    bool const colorOnly = text == m_painter.text() && style.fontSize == old.fontSize
        && style.fontWeight == old.fontWeight && style.fontFamily == old.fontFamily
        && style.letterSpacing == old.letterSpacing;
    m_painter = TextPainter(std::move(text), std::move(style));
    m_painter.layout();
    if (colorOnly)
        markNeedsPaint();
    else
        markNeedsLayout();
}

void RenderParagraph::paint(Canvas& canvas, Offset offset) { m_painter.paint(canvas, offset); }

std::unique_ptr<RenderBox> Text::createRenderObject(BuildContext&) const
{
    return std::make_unique<RenderParagraph>(m_data, m_style);
}

void Text::updateRenderObject(BuildContext&, RenderBox& box) const
{
    static_cast<RenderParagraph&>(box).setText(m_data, m_style);
}

bool IconTheme::updateShouldNotify(InheritedWidget const& old) const
{
    auto const& o = static_cast<IconTheme const&>(old).m_data;
    return o.color != m_data.color || o.size != m_data.size;
}

IconThemeData IconTheme::of(BuildContext& context)
{
    auto const* theme = context.dependOnInheritedWidgetOfExactType<IconTheme>();
    return theme ? theme->data() : IconThemeData {};
}

std::string utf8(char32_t c)
{
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

WidgetRef Icon::build(BuildContext& context) const
{
    IconThemeData const theme = IconTheme::of(context);
    double const size = m_size.value_or(theme.size);
    TextStyle style;
    style.color = m_color.value_or(theme.color);
    style.fontSize = size;
    style.fontFamily = m_icon.fontFamily;
    return make<SizedBox>(size, size, make<Center>(make<Text>(utf8(m_icon.codePoint), std::move(style))));
}

} // namespace inkvane
