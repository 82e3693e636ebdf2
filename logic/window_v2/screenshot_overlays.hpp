#pragma once

#include "engine/painting/geometry.hpp"

#include <optional>
#include <string>

namespace inkvane {

class Canvas;
class Image;

// The screenshot user interface drawn under the annotations of an overlay window, in window coordinates: the frozen
// desktop image, the dimmed surround of the selection or of the hovered window, the selection's size label and the
// hint line. `origin` is the window's top-left corner in desktop points; `window` its size in points.
namespace screenshot_overlays {

inline constexpr uint32_t kDimColor = 0x80000000;
inline constexpr double kFrameWidth = 2.0;
inline constexpr char const* kHintText = "Drag to select region \u2022 Press Esc to cancel";

// The part of the desktop image (in its pixels, `scale` per point) that lies under the window, or none when the
// window starts at or beyond the image's right or bottom edge or the part has no area.
std::optional<Rect> capturedImageSourceRect(Offset origin, double scale, Size window, int imageWidth, int imageHeight);
void drawCapturedDesktopImage(Canvas& canvas, Image const& image, Offset origin, double scale, Size window);

// Dims the window outside `r` (four bands, each only where it has room) and frames `r` in white.
void drawDimmedSurround(Canvas& canvas, Rect const& r, Size window);

// "W × H" of a selection in whole points; the label shows only while the selection's corner is near the window.
std::string selectionLabel(Rect const& selection);
bool showsSelectionLabel(Rect const& selectionInWindow, Size window);
void drawSelectionOverlay(Canvas& canvas, Offset selectionStart, Offset selectionEnd, Offset origin, Size window);

void drawSpotlightEffect(Canvas& canvas, Rect const& hoveredWindow, Offset origin, Size window);
void drawHintText(Canvas& canvas, Size window);

} // namespace screenshot_overlays

} // namespace inkvane
