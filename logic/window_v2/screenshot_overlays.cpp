#include "logic/window_v2/screenshot_overlays.hpp"

#include "engine/painting/canvas.hpp"
#include "engine/painting/image.hpp"
#include "engine/painting/text_layout.hpp"

#include <algorithm>
#include <cmath>

namespace inkvane::screenshot_overlays {

std::optional<Rect> capturedImageSourceRect(Offset origin, double scale, Size window, int imageWidth, int imageHeight)
{
    double const iw = imageWidth, ih = imageHeight;
    double const x = origin.dx * scale, y = origin.dy * scale;
    if (x >= iw || y >= ih)
        return std::nullopt;
    double const left = std::clamp(x, 0.0, iw);
    double const top = std::clamp(y, 0.0, ih);
    double const width = std::clamp(window.width * scale, 0.0, iw - x);
    double const height = std::clamp(window.height * scale, 0.0, ih - y);
    if (!(width > 0) || !(height > 0))
        return std::nullopt;
    return Rect::fromLTWH(left, top, width, height);
}

void drawCapturedDesktopImage(Canvas& canvas, Image const& image, Offset origin, double scale, Size window)
{
    auto source = capturedImageSourceRect(origin, scale, window, image.width(), image.height());
    if (source)
        canvas.drawImageRect(image, *source, Rect::fromLTWH(0, 0, window.width, window.height), Paint());
}

void drawDimmedSurround(Canvas& canvas, Rect const& r, Size window)
{
    Paint dim;
    dim.color = Color(kDimColor);
    double const w = window.width, h = window.height;
    if (r.top > 0)
        canvas.drawRect(Rect::fromLTRB(0, 0, w, r.top), dim);
    if (r.bottom < h)
        canvas.drawRect(Rect::fromLTRB(0, r.bottom, w, h), dim);
    if (r.left > 0)
        canvas.drawRect(Rect::fromLTRB(0, r.top, r.left, r.bottom), dim);
    if (r.right < w)
        canvas.drawRect(Rect::fromLTRB(r.right, r.top, w, r.bottom), dim);
    Paint frame;
    frame.color = Color(0xFFFFFFFF);
    frame.style = PaintingStyle::stroke;
    frame.strokeWidth = kFrameWidth;
    canvas.drawRect(r, frame);
}

std::string selectionLabel(Rect const& selection)
{
    return std::to_string(std::lround(selection.width())) + " \u00D7 "
        + std::to_string(std::lround(selection.height()));
}

bool showsSelectionLabel(Rect const& r, Size window)
{
    return r.left >= -200 && r.left < window.width + 200 && r.top >= -50 && r.top < window.height + 50;
}

void drawSelectionOverlay(Canvas& canvas, Offset selectionStart, Offset selectionEnd, Offset origin, Size window)
{
    const Rect r = Rect::fromPoints(selectionStart - origin, selectionEnd - origin);
    drawDimmedSurround(canvas, r, window);
    if (!showsSelectionLabel(r, window))
        return;
    TextStyle style;
    style.color = Color(0xFFFFFFFF);
    style.fontSize = 14;
    style.fontWeight = FontWeight::bold;
    TextPainter label(selectionLabel(r), style);
    label.layout();
    label.paint(canvas, {r.left + 5, r.top + 5});
}

void drawSpotlightEffect(Canvas& canvas, Rect const& hoveredWindow, Offset origin, Size window)
{
    drawDimmedSurround(canvas, hoveredWindow.shift(-origin), window);
}

void drawHintText(Canvas& canvas, Size window)
{
    TextStyle style;
    style.color = Color(0xFFFFFFFF);
    style.fontSize = 16;
    style.fontWeight = FontWeight::bold;
    style.shadows = {Shadow {Color(0xFF000000), {0, 2}, 4}};
    TextPainter hint(kHintText, style);
    hint.layout();
    hint.paint(canvas, {window.width / 2 - hint.width() / 2, 50});
}

} // namespace inkvane::screenshot_overlays
