#pragma once

#include "platform/appkit/window_system.hpp"
#include "platform/x11/pixel_geometry.hpp"

#include <cstdint>
#include <optional>
#include <vector>

#include <xcb/xcb.h>

// How each of the program's windows speaks to the window manager (EWMH and ICCCM), and what the platform does itself
// where no window manager may act for it. The model decides the form of each window:
//
// - Windows without a visible title bar: borderless ones (the drawing overlays) and titled ones whose title bar is
//   drawn transparent over a full-size content view (the toolbar, the tool-options dialogs). They are
//   override-redirect: a window manager would frame them, place them, raise them over each other when clicked, give
//   them the keyboard, hold them to size hints and answer our moves with moves of its own, and a window that must
//   keep its level, its exact frame and its click-through state cannot have that. So the platform does their work
//   itself: their levels stand above every other window, in order, also over windows that other programs map or
//   raise later (the root is watched); the keyboard comes to them only from a click on a window with a title bar or
//   from a keyboard request, and goes back where it came from afterwards.
// - Windows with a visible title bar (the open panel, plain titled windows) are managed: they say what they are
//   (window type, states above / skip taskbar / skip pager / sticky, Motif decorations and functions, WM_HINTS input,
//   size hints that never fix min = max, since that forbids our own resizes, user time, WM_DELETE_WINDOW), ask to
//   be activated and restacked through _NET_ACTIVE_WINDOW and _NET_RESTACK_WINDOW, and take the window manager's
//   answers to their moves without asking again.
//
// The form is settled when the window is mapped (override-redirect cannot change under a window manager while it is
// shown); a window whose form changes while shown is mapped again.
namespace inkvane::x11 {

class Connection;

// Whether a window manager manages the window: only windows with a visible title bar.
bool isManaged(appkit::ProjectedState const& state);
// Whether a click gives the window the keyboard: a window with a title bar (drawn or not) that can be key and takes
// clicks. Borderless windows never take it this way.
bool takesFocusOnClick(appkit::ProjectedState const& state);

// Writes what window managers, compositors and pagers read of a window: its type, its states (a property before it is
// mapped, messages to the window manager afterwards), Motif hints, WM_HINTS and WM_NORMAL_HINTS (geometry g), and
// its level for the system window list (scale: pixels per point). Written before any frame request, so the window
// manager judges a new size under the new hints.
void writeWindowProperties(Connection& conn, xcb_window_t window, appkit::ProjectedState const& state,
    PixelGeometry const& g, double scale, bool mapped);
// _NET_WM_USER_TIME: when the user last acted in the window; 0 asks the window manager not to focus it when mapped.
void writeUserTime(Connection& conn, xcb_window_t window, xcb_timestamp_t time);
// The form the window takes when it is next mapped.
void setOverrideRedirect(Connection& conn, xcb_window_t window, bool overrideRedirect);

// Whether an EWMH window manager runs now and supports the hint. A window manager that has gone leaves its root
// properties behind, so its supporting window is checked too.
bool windowManagerSupports(Connection& conn, char const* hint);

// Asks the window manager to move a managed window with the pointer (from a press at root pixel x, y). False when
// there is none that can.
bool requestMoveWithPointer(Connection& conn, xcb_window_t window, int rootX, int rootY);
// Ends such a move, in case the window manager missed the button going up.
void cancelMoveWithPointer(Connection& conn, xcb_window_t window);

// Gives window the keyboard: through the window manager for a managed window, else directly. time is the user action
// it answers (0: now).
void giveKeyboard(Connection& conn, xcb_window_t window, bool managed, xcb_timestamp_t time);
// The window that has the keyboard now (none, PointerRoot or a window).
xcb_window_t keyboardOwner(Connection& conn);
// Gives the keyboard back to a window that had it before one of ours took it, when it can still have it; otherwise
// to whatever the pointer is over.
void returnKeyboard(Connection& conn, xcb_window_t previous);

// One of the program's shown windows as the stacking sees it.
struct StackedWindow {
    xcb_window_t window = 0;
    xcb_window_t topLevel = 0; // the root's child holding it: the window, or a window manager's frame
    std::int64_t level = 0;
    bool managed = false;
};

// Stacks the windows, bottom first: each directly above the one before, and from the first window above level 0 on,
// on top of every other window. The first window at level 0 stays where it is, so windows at level 0 do not jump over
// other programs' windows. Managed windows are asked for through the window manager, and the override-redirect
// windows below one of them are placed under its frame.
void restack(Connection& conn, std::vector<StackedWindow> const& bottomToTop);
// Whether the windows stand in this order (as far as it is ours to keep), and those above level 0 on top of every
// other shown window.
bool levelsHold(Connection& conn, std::vector<StackedWindow> const& bottomToTop);

// The root's child that holds window: a window manager's frame, or the window itself.
xcb_window_t topLevelOf(Connection& conn, xcb_window_t window);
// Where the window is on the root now, as the server says (the notices of a framed window come in no fixed order).
std::optional<PixelGeometry> geometryOnRoot(Connection& conn, xcb_window_t window);

} // namespace inkvane::x11
