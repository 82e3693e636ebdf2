#pragma once

#include "platform/appkit/geometry.hpp"
#include "platform/appkit/shared_pixels.hpp"
#include "platform/display/pixel_rect.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The seam between the window model and what shows it: the X server (platform/x11/) or, with no display, the
// headless window system that keeps everything in memory. The model is the truth; a backend shows what it can.
namespace inkvane::appkit {

class Window;

// The pointer's shape over a window: the standard arrow, none (hidden), the four-way move arrows, the pointing hand
// of something clickable, and the text beam.
enum class CursorKind : int { arrow = 0, none, move, pointingHand, iBeam };

// What a backend is told of a window's state. Frames are in BL points; the backend converts and clamps.
struct ProjectedState {
    Rect frame;
    bool visible = false;
    std::string title;
    double alpha = 1.0;
    bool opaque = true; // false: the desktop shows through wherever the contents are transparent
    bool titled = true; // has a title bar, drawn or not
    bool decorated = true; // its title bar is drawn (not transparent over a full-size content view)
    bool sheet = false; // a sheet or a child window of another window
    bool resizable = false;
    Size minSize;
    Size maxSize;
    bool ignoresMouseEvents = false;
    std::int64_t level = 0;
    bool skipTaskbar = false;
    bool skipPager = false;
    bool sticky = false;
    bool utility = false; // a non-activating panel
    bool acceptsFocus = true;
    CursorKind cursor = CursorKind::arrow;
};

// A window's contents: premultiplied ARGB, one 32-bit word per pixel (bytes B, G, R, A in memory), top row first,
// tightly packed (width words per row).
struct PixelImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// Which parts of ProjectedState changed.
enum ProjectionChange : unsigned {
    changeFrame = 1u << 0,
    changeVisible = 1u << 1,
    changeTitle = 1u << 2,
    changeAlpha = 1u << 3,
    changeStyle = 1u << 4, // titled, decorated, sheet, resizable, min and max size
    changeInput = 1u << 5, // ignoresMouseEvents
    changeLevel = 1u << 6,
    changeHints = 1u << 7, // skip taskbar/pager, sticky, utility, focus
    changeCursor = 1u << 8,
    changeOpaque = 1u << 9,
    changeAll = 0xFFFFu,
};

// The projection of one window. Every call is a defined no-op once the real window is gone.
class WindowBackend {
public:
    virtual ~WindowBackend() = default;
    // The native window number (an X window id, or a counter when headless); never reused in one process.
    virtual std::int64_t nativeNumber() const = 0;
    virtual void apply(ProjectedState const& state, unsigned changes) = 0;
    // The model made the window key: the window system gives it the keyboard as far as its rules allow (never
    // taking it from another program).
    virtual void focus() = 0;
    // While take holds, the window has the keyboard, even one that otherwise never takes it (a borderless overlay
    // the user types into); when it ends, the keyboard goes back to where it was. Main thread.
    virtual void takeKeyboard(bool take) = 0;
    // Shows image as the window's contents, anchored at its top-left corner; only damage when given (a rectangle
    // in image pixels, already clipped to the image).
    virtual void present(PixelImage const& image, std::optional<PixelRect> damage) = 0;
    // The same for pixels a painter keeps drawing into; the backend may hold on to them to read them again.
    virtual void present(std::shared_ptr<SharedPixels const> const& pixels, std::optional<PixelRect> damage) = 0;
    // Moves the window with the pointer while the left button is held, by the pointer's way from pointer (screen
    // points; where the button went down). Returns false when the window system cannot (the caller then drives the
    // move itself from the pointer events, under a pointer grab).
    virtual bool beginSystemDrag(Point pointer) = 0;
    // Ends a drag that beginSystemDrag started, in case the window system missed the button going up (a drag it
    // runs has ended by itself when it saw the release).
    virtual void endSystemDrag() = 0;
    // Takes the pointer and the keyboard for a drag the caller drives, or gives them back. False when the pointer
    // cannot be taken (another program holds it).
    virtual bool grabPointer(bool grab) = 0;
    // Whether the real window still exists.
    virtual bool alive() const = 0;
    virtual void destroy() = 0;
};

class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    // The X window system when the process has a display, else the headless one. Chosen once, on first use, by the
    // platform's backend composition (platform/backend/).
    static WindowSystem& current();

    virtual std::unique_ptr<WindowBackend> createBackend(std::weak_ptr<Window> window, ProjectedState const& state) = 0;
    // Stacks the visible windows' backends in this order, bottom first.
    virtual void restack(std::vector<WindowBackend*> const& bottomToTop) = 0;
    // The pointer position in BL points.
    virtual Point mouseLocation() = 0;
    // Whether the primary button is held now: the window system's own state, not that of the events queued so far.
    virtual bool primaryButtonDown() = 0;
    virtual void setCursorHidden(bool hidden) = 0;
    // Starts delivering events sent to other programs to the application's global monitors. False when impossible.
    virtual bool startGlobalEvents() = 0;
    virtual void stopGlobalEvents() = 0;
};

} // namespace inkvane::appkit
