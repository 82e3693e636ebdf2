#pragma once

#include "engine/painting/color.hpp"
#include "engine/painting/geometry.hpp"
#include "engine/painting/text_measurer.hpp"

#include <memory>
#include <string>
#include <vector>

namespace inkvane {

class Canvas;

// The family of the tool glyphs and the framework's icon family. Text in these families is drawn with the engine's
// own vector glyphs (see icon_glyphs.hpp), one em square per code point.
inline constexpr char const* kToolIconFontFamily = "ToolIcons";
inline constexpr char const* kMaterialIconsFontFamily = "MaterialIcons";

struct Shadow {
    Color color {0xFF000000};
    Offset offset;
    double blurRadius = 0.0;

    // The Gaussian sigma that the blur radius stands for.
    double blurSigma() const { return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0.0; }
};

struct TextStyle {
    Color color {0xFF000000};
    double fontSize = 14.0;
    FontWeight fontWeight = FontWeight::normal;
    std::string fontFamily; // empty: the default families
    double letterSpacing = 0.0;
    std::vector<Shadow> shadows;
};

// The byte offsets in utf8 where a caret may stand: between grapheme clusters (a letter with its combining marks, an
// emoji with its modifiers or joined parts, a flag), 0 and the text's size included, in order.
std::vector<size_t> cursorPositions(std::string const& utf8);

// Lays out one left-to-right paragraph with no width limit (a line per line break) and paints it. Works without a
// window: sizes are in logical points, do not depend on the device the text is drawn on, and equal what
// TextMeasurer reports for the same text and style.
class TextPainter {
public:
    TextPainter(std::string text, TextStyle style);
    ~TextPainter();
    TextPainter(TextPainter&&) noexcept;
    TextPainter& operator=(TextPainter&&) noexcept;

    void layout();
    double width() const { return m_size.width; }
    double height() const { return m_size.height; }
    Size size() const { return m_size; }

    // The x of the caret before the byte offset of the text (after the last character past the end), and the
    // byte offset of the caret position closest to x. Zero for icon families.
    double caretOffset(size_t byteIndex) const;
    size_t caretIndexAt(double x) const;

    // Paints the laid-out text with its top-left corner at the offset: the shadows first, then the text.
    void paint(Canvas& canvas, Offset offset) const;

    std::string const& text() const { return m_text; }
    TextStyle const& style() const { return m_style; }

private:
    struct Layout;

    std::string m_text;
    TextStyle m_style;
    std::unique_ptr<Layout> m_layout;
    Size m_size;
};

} // namespace inkvane
