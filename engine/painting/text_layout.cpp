#include "engine/painting/text_layout.hpp"

#include "engine/painting/canvas.hpp"
#include "engine/painting/icon_glyphs.hpp"
#include "engine/painting/pango_support.hpp"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>

namespace inkvane {

namespace {

// One text context per thread: Pango contexts are not thread-safe.
PangoContext* textContext()
{
    thread_local PangoContextPtr context = makeTextContext();
    return context.get();
}

bool isIconFamily(std::string const& family)
{
    return family == kToolIconFontFamily || family == kMaterialIconsFontFamily;
}

std::vector<char32_t> decodeUtf8(std::string const& s)
{
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

} // namespace

struct TextPainter::Layout {
    std::unique_ptr<PangoLayout, GObjectUnref> pango;
    std::vector<char32_t> glyphs; // icon families only
    Rect ink;
};

TextPainter::TextPainter(std::string text, TextStyle style)
    : m_text(std::move(text))
    , m_style(std::move(style))
{
}

TextPainter::~TextPainter() = default;
TextPainter::TextPainter(TextPainter&&) noexcept = default;
TextPainter& TextPainter::operator=(TextPainter&&) noexcept = default;

void TextPainter::layout()
{
    m_layout = std::make_unique<Layout>();
    if (isIconFamily(m_style.fontFamily)) {
        m_layout->glyphs = decodeUtf8(m_text);
        m_size = {m_style.fontSize * static_cast<double>(m_layout->glyphs.size()), m_style.fontSize};
        m_layout->ink = Rect::fromLTWH(0, 0, m_size.width, m_size.height);
        return;
    }
    PangoLayout* layout = pango_layout_new(textContext());
    m_layout->pango.reset(layout);
    PangoFontDescription* font;
    if (m_style.fontFamily.empty()) {
        font = pango_font_description_from_string(kDefaultFontFamilies);
    } else {
        font = pango_font_description_new();
        pango_font_description_set_family(font, m_style.fontFamily.c_str());
    }
    pango_font_description_set_weight(font, static_cast<PangoWeight>(m_style.fontWeight));
    pango_font_description_set_absolute_size(font, m_style.fontSize * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    if (m_style.letterSpacing != 0) {
        PangoAttrList* attributes = pango_attr_list_new();
        pango_attr_list_insert(
            attributes, pango_attr_letter_spacing_new(static_cast<int>(m_style.letterSpacing * PANGO_SCALE)));
        pango_layout_set_attributes(layout, attributes);
        pango_attr_list_unref(attributes);
    }
    pango_layout_set_text(layout, m_text.data(), static_cast<int>(m_text.size()));
    PangoRectangle ink, logical;
    pango_layout_get_extents(layout, &ink, &logical);
    m_size = {static_cast<double>(logical.width) / PANGO_SCALE, static_cast<double>(logical.height) / PANGO_SCALE};
    m_layout->ink = Rect::fromLTWH(static_cast<double>(ink.x) / PANGO_SCALE, static_cast<double>(ink.y) / PANGO_SCALE,
        static_cast<double>(ink.width) / PANGO_SCALE, static_cast<double>(ink.height) / PANGO_SCALE);
}

double TextPainter::caretOffset(size_t byteIndex) const
{
    if (!m_layout || !m_layout->pango)
        return 0;
    PangoRectangle strong;
    int const index = static_cast<int>(std::min(byteIndex, m_text.size()));
    pango_layout_get_cursor_pos(m_layout->pango.get(), index, &strong, nullptr);
    return static_cast<double>(strong.x) / PANGO_SCALE;
}

size_t TextPainter::caretIndexAt(double x) const
{
    if (!m_layout || !m_layout->pango)
        return 0;
    int index = 0;
    int trailing = 0;
    pango_layout_xy_to_index(m_layout->pango.get(), static_cast<int>(x * PANGO_SCALE), 0, &index, &trailing);
    size_t at = static_cast<size_t>(index);
    // Trailing counts characters past the index: step over whole UTF-8 sequences.
    for (; trailing > 0 && at < m_text.size(); --trailing) {
        ++at;
        while (at < m_text.size() && (static_cast<unsigned char>(m_text[at]) & 0xC0) == 0x80)
            ++at;
    }
    return at;
}

void TextPainter::paint(Canvas& canvas, Offset offset) const
{
    if (!m_layout)
        return;
    if (!m_layout->pango) {
        for (size_t i = 0; i < m_layout->glyphs.size(); ++i)
            drawIconGlyph(canvas, m_layout->glyphs[i],
                Rect::fromLTWH(offset.dx + m_style.fontSize * static_cast<double>(i), offset.dy, m_style.fontSize,
                    m_style.fontSize),
                m_style.color);
        return;
    }
    PangoLayout* layout = m_layout->pango.get();
    auto show = [layout](Color color, Offset at) {
        return [layout, color, at](cairo_t* cr) {
            setSourceColor(cr, color);
            cairo_move_to(cr, at.dx, at.dy);
            pango_cairo_show_layout(cr, layout);
            cairo_new_path(cr);
        };
    };
    for (Shadow const& shadow : m_style.shadows) {
        Offset at = offset + shadow.offset;
        canvas.drawLayer(shadow.blurSigma(), m_layout->ink.shift(at), show(shadow.color, at));
    }
    // Glyphs are placed at whole device pixels: up to half a pixel off their ink rectangle.
    canvas.recordInk(m_layout->ink.shift(offset), 1);
    show(m_style.color, offset)(canvas.cairoContext());
}

std::vector<size_t> cursorPositions(std::string const& utf8)
{
    std::vector<size_t> positions {0};
    if (utf8.empty() || !g_utf8_validate(utf8.data(), static_cast<gssize>(utf8.size()), nullptr)) {
        // Not UTF-8: every byte stands alone.
        for (size_t i = 1; i <= utf8.size(); ++i)
            positions.push_back(i);
        return positions;
    }
    glong const characters = g_utf8_strlen(utf8.data(), static_cast<gssize>(utf8.size()));
    std::vector<PangoLogAttr> attributes(static_cast<size_t>(characters) + 1);
    pango_get_log_attrs(utf8.data(), static_cast<int>(utf8.size()), -1, pango_language_get_default(), attributes.data(),
        static_cast<int>(attributes.size()));
    char const* at = utf8.data();
    for (glong i = 1; i <= characters; ++i) {
        at = g_utf8_next_char(at);
        if (attributes[static_cast<size_t>(i)].is_cursor_position)
            positions.push_back(static_cast<size_t>(at - utf8.data()));
    }
    if (positions.back() != utf8.size())
        positions.push_back(utf8.size());
    return positions;
}
} // namespace inkvane
