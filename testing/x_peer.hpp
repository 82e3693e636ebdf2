#pragma once

#include "platform/display/pixel_rect.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <xcb/xcb.h>

namespace inkvane::testing {

// Another program on the test's X server: a connection of its own that sees the server as any other client does
// (properties, the stacking of the root's children, the input focus) and owns windows of its own. Its waits are
// round trips to the server with a deadline that only bounds a failure; what the program under test must do in the
// meantime is the test's to pump.
class XPeer {
public:
    // Connects to $DISPLAY.
    XPeer();
    ~XPeer();
    XPeer(XPeer const&) = delete;
    XPeer& operator=(XPeer const&) = delete;

    xcb_connection_t* xcb() const { return m_xcb; }
    xcb_window_t root() const { return m_root; }
    xcb_atom_t atom(char const* name);
    // A round trip: the server has handled every request of this peer.
    void sync();

    // A property of 32-bit items (atoms, windows, cardinals); empty when absent.
    std::vector<std::uint32_t> property(xcb_window_t window, char const* name);
    bool hasState(xcb_window_t window, char const* state);
    // The root's child that holds window: a window manager's frame, or the window itself.
    xcb_window_t topLevel(xcb_window_t window);
    // The viewable children of the root, bottom first.
    std::vector<xcb_window_t> stack();
    // Whether a's top-level stands below b's.
    bool isBelow(xcb_window_t a, xcb_window_t b);
    bool viewable(xcb_window_t window);
    // The window's rectangle on the root, its border excluded.
    PixelRect geometry(xcb_window_t window);
    // The screen's pixel at a root position, as 0xRRGGBB.
    std::uint32_t pixel(int x, int y);
    // The first top-level window (or a window manager's client) whose name is title; none when there is none.
    xcb_window_t findWindow(std::string const& title);
    xcb_window_t inputFocus();
    // The window manager's _NET_ACTIVE_WINDOW; none without one.
    xcb_window_t activeWindow();
    bool managed() { return !property(m_root, "_NET_SUPPORTING_WM_CHECK").empty(); }

    // A plain window of this program (a window manager frames and manages it), mapped and viewable when this returns,
    // of one colour (0xRRGGBB).
    xcb_window_t openWindow(PixelRect at, std::string const& title, std::uint32_t colour = 0xFFFFFF);
    // Gives window the keyboard: through the window manager when there is one, else directly; returns once it has it.
    bool focus(xcb_window_t window);
    // Waits until a window manager has handled every request sent to it before (true), or says it cannot tell
    // (false: it answers no frame extents request). True at once without a window manager.
    bool syncWithWindowManager();
    // Raises window's top-level above every sibling.
    void raise(xcb_window_t window);
    void destroy(xcb_window_t window);
    // Asks window to close as a window manager does (WM_PROTOCOLS with WM_DELETE_WINDOW).
    void sendDeleteWindow(xcb_window_t window);
    // Moves and resizes window as another program may (a window manager that manages it sees the request first).
    void configure(xcb_window_t window, PixelRect geometry);

private:
    xcb_connection_t* m_xcb = nullptr;
    xcb_window_t m_root = 0;
};

// A rectangle of a drawable's pixels as the server holds them, read by any client: one 32-bit word a pixel, row by
// row (0xAARRGGBB at depth 32; at depth 24 the top byte means nothing). depth is 0 and words empty when the server
// could not give them all.
struct Pixels {
    int depth = 0;
    std::vector<std::uint32_t> words;
};
Pixels readPixels(xcb_connection_t* c, xcb_drawable_t drawable, int x, int y, int width, int height);
// Whether the server shows window (mapped, and its parents too), as any client sees it.
bool viewable(xcb_connection_t* c, xcb_window_t window);

// Repeats check, each time a round trip to the server (or a few), until it holds; the deadline (30 s) only bounds a
// failure.
bool eventually(std::function<bool()> const& check);

} // namespace inkvane::testing
