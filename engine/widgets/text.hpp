#pragma once

#include "engine/painting/text_layout.hpp"
#include "engine/widgets/framework.hpp"
#include "engine/widgets/render_object_widget.hpp"

#include <optional>
#include <string>

// Text and icons.
namespace inkvane {

// One paragraph of text in one style, laid out on one line per line break (no wrapping).
class RenderParagraph final : public RenderBox {
public:
    RenderParagraph(std::string text, TextStyle style);
    void setText(std::string text, TextStyle style);
    TextPainter const& painter() const { return m_painter; }
    void paint(Canvas& canvas, Offset offset) override;

protected:
    void performLayout() override { setSize(constraints().constrain(m_painter.size())); }
    double computeMinIntrinsicWidth(double) override { return m_painter.width(); }
    double computeMaxIntrinsicWidth(double) override { return m_painter.width(); }
    double computeMinIntrinsicHeight(double) override { return m_painter.height(); }
    double computeMaxIntrinsicHeight(double) override { return m_painter.height(); }

private:
    TextPainter m_painter;
};

class Text final : public LeafRenderObjectWidget {
public:
    explicit Text(std::string data, TextStyle style = {}, KeyRef key = {})
        : LeafRenderObjectWidget(std::move(key))
        , m_data(std::move(data))
        , m_style(std::move(style))
    {
    }
    std::string const& data() const { return m_data; }
    std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override;
    void updateRenderObject(BuildContext&, RenderBox& box) const override;

private:
    std::string m_data;
    TextStyle m_style;
};

// A glyph of an icon font.
struct IconData {
    char32_t codePoint = 0;
    std::string fontFamily = kMaterialIconsFontFamily;
    friend bool operator==(IconData const&, IconData const&) = default;
};

struct IconThemeData {
    Color color {0xDD000000};
    double size = 24.0;
};

// The ambient colour and size of the icons below it.
class IconTheme final : public InheritedWidget {
public:
    IconTheme(IconThemeData data, WidgetRef child)
        : InheritedWidget(std::move(child))
        , m_data(data)
    {
    }
    IconThemeData const& data() const { return m_data; }
    bool updateShouldNotify(InheritedWidget const& old) const override;
    // The nearest theme above the context, else the default one.
    static IconThemeData of(BuildContext& context);

private:
    IconThemeData m_data;
};

// An icon glyph centred in a square of its size, in the ambient icon colour unless given one.
class Icon final : public StatelessWidget {
public:
    explicit Icon(IconData icon, std::optional<double> size = std::nullopt, std::optional<Color> color = std::nullopt,
        KeyRef key = {})
        : StatelessWidget(std::move(key))
        , m_icon(std::move(icon))
        , m_size(size)
        , m_color(color)
    {
    }
    WidgetRef build(BuildContext& context) const override;

private:
    IconData m_icon;
    std::optional<double> m_size;
    std::optional<Color> m_color;
};

// UTF-8 text of one code point.
std::string utf8(char32_t codePoint);

} // namespace inkvane
