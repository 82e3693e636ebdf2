#pragma once

#include "engine/painting/custom_painter.hpp"
#include "engine/painting/geometry.hpp"
#include "engine/widgets/framework.hpp"
#include "logic/models/tool_options.hpp"
#include "logic/models/tools.hpp"

#include <memory>
#include <optional>

namespace inkvane {

// The cursor that overlay windows draw in place of the system's while a drawing tool is selected: a crosshair at
// the pointer, a disc previewing the tool's size and a badge with the tool's glyph below and right of the pointer.
// Every size is multiplied by `scale`, the window's device pixel ratio.
class CursorPainter final : public CustomPainter {
public:
    struct Fields {
        Offset position; // in window points; a negative coordinate hides the cursor
        Tools tool = Tools::cursor;
        std::shared_ptr<const ToolOptions> toolOptions;
        bool isPointerDown = false;
        double scale = 1.0;
    };

    explicit CursorPainter(Fields fields);
    Fields const& fields() const { return m_fields; }

    void paint(Canvas& canvas, Size size) const override;
    // True when the position, isPointerDown or the scale differ, or the tool or the options are other objects.
    bool shouldRepaint(CustomPainter const& oldPainter) const override;
    // Where the old cursor was and where this one is.
    std::optional<Rect> repaintRegion(CustomPainter const& oldPainter, Size size) const override;
    // Where this cursor draws, blurred edges included; empty when hidden.
    Rect paintBounds() const;

    // The diameter the tool previews, or none for the tools without a preview (cursor, move, screenshot).
    static std::optional<double> previewSize(Tools tool, ToolOptions const& options);
    // The radius of the preview disc at a scale: none without a size above 0 or below a radius of 2.
    static std::optional<double> previewRadius(Tools tool, ToolOptions const& options, double scale);
    // The tool's glyph, a code point of the tool icon family.
    static char32_t toolGlyph(Tools tool);

private:
    void drawBaseCursor(Canvas& canvas) const;
    void drawSizePreviewCircle(Canvas& canvas) const;
    void drawIconBadge(Canvas& canvas) const;

    Fields m_fields;
};

// The drawn cursor as a layer over a whole overlay window: nothing with the cursor tool, else a CursorPainter over a
// box that fills the window.
class CustomCursorOverlay final : public StatelessWidget {
public:
    explicit CustomCursorOverlay(CursorPainter::Fields fields, KeyRef key = {})
        : StatelessWidget(std::move(key))
        , m_fields(std::move(fields))
    {
    }
    WidgetRef build(BuildContext& context) const override;

private:
    CursorPainter::Fields m_fields;
};

} // namespace inkvane
