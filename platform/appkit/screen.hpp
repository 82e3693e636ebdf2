#pragma once

#include "platform/appkit/geometry.hpp"
#include "platform/display/pixel_rect.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Screens (displays) as the window model sees them, and the conversions between its coordinate spaces:
// - bottom-left points (BL): origin at the bottom-left of screen 0 (the primary display), y up; window frames,
//   screen frames and mouse locations use it;
// - top-left points (TL): origin at the top-left of screen 0, y down; the system window list and display bounds;
// - root pixels: the X root window, origin top-left, y down.
// One global scale S (pixels per point) applies to every screen.
namespace inkvane::appkit {

// Converts between the three spaces for one display configuration.
struct DisplaySpace {
    PixelRect primary; // screen 0 in root pixels
    double scale = 1.0; // pixels per point

    // The configuration now (X monitors, or the headless list).
    static DisplaySpace current();
    // The configuration as the events handled so far left it (see display::DisplayServer): for input handling.
    static DisplaySpace cached();

    Rect toBottomLeft(PixelRect const& px) const;
    Rect toTopLeft(PixelRect const& px) const;
    // A BL rectangle in root pixels, rounded to whole pixels (not clamped to X's limits).
    struct PixelRectD {
        double x, y, width, height;
    };
    PixelRectD toPixels(Rect const& bottomLeft) const;
    // A TL rectangle in root pixels, each value rounded to a whole pixel.
    PixelRect topLeftToPixels(Rect const& topLeft) const;
    Point pointToBottomLeft(double rootX, double rootY) const;
    Point pointToTopLeft(double rootX, double rootY) const;
};

class Screen {
public:
    // The screens now, screen 0 first (the primary display). Asked afresh at every call; a screen whose name and
    // geometry did not change is the same object as before, so screens compare by identity. Thread-safe.
    static std::vector<std::shared_ptr<Screen>> screens();
    // The screen of the key window, else screen 0; null when there is none.
    static std::shared_ptr<Screen> mainScreen();
    // The global scale S.
    static double scale();
    // The same, as the events handled so far left it: for input handling.
    static double cachedScale();
    // The frames of the screens, screen 0 first, as the events handled so far left them: for input handling, without
    // asking the server.
    static std::vector<Rect> cachedFrames();

    std::string const& name() const { return m_name; }
    Rect frame() const { return m_frame; }
    Rect visibleFrame() const { return m_visibleFrame; }
    double backingScaleFactor() const { return m_scale; }
    PixelRect pixelFrame() const { return m_pixels; }
    bool isPrimary() const { return m_primary; }

    // Headless configuration (no X display): the screens in root pixels, the first one primary, each with an
    // optional work area; and the scale. Default: one 1920x1080 screen at scale 1.
    struct HeadlessScreen {
        PixelRect rect;
        std::optional<PixelRect> workArea;
    };
    static void setHeadlessScreens(std::vector<HeadlessScreen> screens, double scale = 1.0);

    Screen(std::string name, PixelRect pixels, Rect frame, Rect visibleFrame, double scale, bool primary);

private:
    std::string m_name;
    PixelRect m_pixels;
    Rect m_frame;
    Rect m_visibleFrame;
    double m_scale;
    bool m_primary;
};

} // namespace inkvane::appkit
