#pragma once

#include "platform/appkit/window_system.hpp"
#include "platform/x11/connection.hpp"
#include "platform/x11/frame_negotiation.hpp"
#include "platform/x11/tablet.hpp"
#include "platform/x11/window_manager.hpp"
#include "platform/x11/window_shape.hpp"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <xcb/shm.h>
#include <xcb/xcb.h>

// The X side of one of the program's windows: the window itself (depth-32 ARGB where the server offers it), its
// properties, its frame, its input and its shape, the keyboard it holds, and its pixels put on screen. How it speaks
// to the window manager is in window_manager.hpp.
namespace inkvane::x11 {

// Asks the window system to check, soon, that the levels still hold. Main thread.
void scheduleLevelCheck();
// A click gave one of our windows the keyboard, which previousOwner had: the window system gives it back at the
// user's next click elsewhere. Main thread.
void keyboardTakenByClick(xcb_window_t previousOwner);

class X11WindowBackend final : public appkit::WindowBackend {
public:
    using Tablets = std::map<std::uint16_t, PressureAxis>;
    X11WindowBackend(Connection& conn, std::weak_ptr<appkit::Window> owner, appkit::ProjectedState const& state,
        bool composited, Tablets const& tablets);
    ~X11WindowBackend() override { destroy(); }

    std::int64_t nativeNumber() const override { return m_window; }
    void apply(appkit::ProjectedState const& state, unsigned changes) override;
    void focus() override;
    void takeKeyboard(bool take) override;
    void present(appkit::PixelImage const& image, std::optional<PixelRect> damage) override;
    void present(std::shared_ptr<appkit::SharedPixels const> const& pixels, std::optional<PixelRect> damage) override;
    bool beginSystemDrag(appkit::Point pointer) override;
    void endSystemDrag() override;
    bool grabPointer(bool grab) override;
    bool alive() const override { return !m_gone; }
    void destroy() override { release(true); }
    // The server destroyed the window (another client did): only what is still ours is freed.
    void windowDestroyed() { release(false); }

    // Maps the window in the form its state asks for. Runs a turn after the show, so that the changes queued with
    // the show (the styling of a window held back until it is styled) are in place when a window manager first sees
    // the window. Main thread.
    void map();
    // The server or a window manager says where the window is now: the model learns what it did not ask for.
    // Main thread.
    void configured(xcb_configure_notify_event_t const& e, bool synthetic, std::uint32_t sequence);
    // The window got a new parent (a window manager's frame, or the root again). Main thread.
    void reparented();
    // The server unmapped the window. Main thread.
    void unmapped();
    // The user pressed a button or a key in the window. Main thread.
    void userActed(xcb_timestamp_t time, bool press);
    // The window's place in the stack, and that of the window taking the pointer over it while there is one.
    void stackInto(std::vector<StackedWindow>& stack);
    // Whether the pointer leaving window (this one's, or the one taking the pointer over it) leaves this window.
    bool pointerLeaves(xcb_window_t window);
    // A compositing manager started or stopped blending the screen's windows. Main thread.
    void compositingChanged(bool composited);
    // The server asks for area of the window to be drawn again (count more such notices follow); once the last has
    // come, what must be presented again, if anything. Main thread.
    std::optional<PixelRect> exposed(std::uint32_t sequence, PixelRect area, int count);

private:
    // Posts map() to the main thread's next turn.
    void mapNextTurn();
    // Unmaps the window the model hid; a window manager lets go of it, so that it may come back in another form.
    void withdraw();
    void applyFrame(PixelGeometry const& g);
    void applyTitle(std::string const& title);
    void applyAlpha(double alpha);
    void applyInput(bool ignores);
    void applyCursor(appkit::CursorKind kind);
    bool applyShape();
    void applyCatcher();
    void presentSoon(std::optional<PixelRect> area = std::nullopt);
    void setProperty(char const* name, xcb_atom_t type, std::uint8_t format, std::uint32_t count, void const* data);
    void putImage(std::uint32_t const* pixels, int width, PixelRect area);
    void showPixels(std::uint32_t const* pixels, int width, int height, PixelRect area, xcb_shm_seg_t segment);
    void attachShared(std::shared_ptr<appkit::SharedPixels const> const& pixels);
    void holdKeyboard();
    void letGoOfKeyboard();
    void release(bool destroyWindow);

    Connection& m_conn;
    std::weak_ptr<appkit::Window> m_owner;
    xcb_window_t m_window = 0;
    std::uint8_t m_depth = 24;
    xcb_gcontext_t m_gc = 0;
    std::atomic<bool> m_gone {false};
    std::mutex m_mutex; // one change at a time (callers may be on any thread); guards everything below
    appkit::ProjectedState m_state;
    // The opacity property as last written (kNoOpacity: deleted); none before the first write.
    std::optional<std::uint64_t> m_writtenOpacity;
    bool m_mapped = false;
    bool m_mapPending = false;
    bool m_overrideRedirect = false;
    xcb_window_t m_topLevel = 0;
    // Where the server last said the window is, and the frames asked for since.
    FrameNegotiation m_frames;
    bool m_keyboardWanted = false;
    bool m_holdsKeyboard = false;
    xcb_window_t m_keyboardBefore = XCB_NONE;
    // The painter's pixels last presented, and the server's view of them (0 when it has none).
    std::shared_ptr<appkit::SharedPixels const> m_shared;
    xcb_shm_seg_t m_segment = 0;
    // Where no compositing manager blends windows, a transparent window is cut to its pixels.
    bool m_composited = false;
    WindowShape m_shape;
    // The exposures told since the last presented again, as one box.
    std::optional<PixelRect> m_exposed;
    // Takes the pointer everywhere over the window while it is cut to its pixels and takes the pointer: X delivers a
    // window's pointer events only inside its bounding region. Made when first needed.
    Tablets const& m_tablets;
    xcb_window_t m_catcher = 0;
    bool m_catcherMade = false;
    bool m_catcherMapped = false;
};

// Only our backends are ever given to the window system; each of them is an X11WindowBackend.
X11WindowBackend* backendOf(appkit::Window const& window);
X11WindowBackend* backendOf(xcb_window_t window);

} // namespace inkvane::x11
