#pragma once

#include "platform/dispatch/run_loop.hpp"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <xcb/xcb.h>

// The one X connection of the process, shared by every platform module. It is opened on first use when DISPLAY is
// set (and the server answers); otherwise the platform runs headless and shared() returns null. Its events are
// delivered on the main run loop to the registered handlers, in registration order.
namespace inkvane::x11 {

// XCB replies (and the errors of checked requests) are malloc'd; this frees them.
struct FreeDeleter {
    void operator()(void* p) const noexcept { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// Sequence numbers (of requests, and those events carry: the last request the server had handled) wrap: a is at or
// after b when the distance from b to a is less than half the range.
inline bool sequenceAtOrAfter(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) >= 0; }

struct ExtensionInfo {
    bool present = false;
    std::uint8_t majorOpcode = 0;
    std::uint8_t firstEvent = 0;
    std::uint8_t firstError = 0;
};

class Connection {
public:
    // The shared connection, opened on first call; null when headless. Thread-safe.
    static Connection* shared();
    // Makes the process headless even with DISPLAY set. Call before the first use of the platform.
    static void forceHeadless();
    static bool headless() { return shared() == nullptr; }

    // The connection, for code of the main thread. Code that other threads run (captures, display queries) takes it
    // through xcbFromAnyThread().
    xcb_connection_t* xcb() const { return m_xcb; }
    // The connection, for code that may run on any thread. Off the main thread a use may read events into XCB's queue
    // (a reply waited for brings in the events before it) while the main loop sleeps on the socket; the loop is then
    // woken once that thread's task ends (dispatch::noteSharedInputRead). Free on the main thread.
    xcb_connection_t* xcbFromAnyThread() const
    {
        dispatch::noteSharedInputRead();
        return m_xcb;
    }
    xcb_screen_t* screen() const { return m_screen; }
    // The display named by DISPLAY when the connection was opened.
    std::string const& displayName() const { return m_displayName; }
    xcb_window_t root() const { return m_screen->root; }
    // The screen of DISPLAY the connection uses (the 1 of ":0.1").
    int screenNumber() const { return m_screenNumber; }
    // A depth-32 TrueColor visual with a colormap for it; 0 when the server offers none.
    xcb_visualid_t argbVisual() const { return m_argbVisual; }
    xcb_colormap_t argbColormap() const { return m_argbColormap; }

    ExtensionInfo const& randr() const { return m_randr; }
    ExtensionInfo const& xinput() const { return m_xinput; }
    ExtensionInfo const& xfixes() const { return m_xfixes; }
    ExtensionInfo const& shape() const { return m_shape; }
    ExtensionInfo const& xtest() const { return m_xtest; }

    // Interns name (cached). Thread-safe.
    xcb_atom_t atom(std::string_view name);

    // Handlers see every event and every error of an unchecked request (response_type 0), on the main thread.
    using EventHandler = std::function<void(xcb_generic_event_t const& event)>;
    std::uint64_t addEventHandler(EventHandler handler);
    void removeEventHandler(std::uint64_t id);

    // Waits for the outcome of a *_checked request: 0 on success, else the X error code (BadAccess 10, ...).
    int check(xcb_void_cookie_t cookie);
    void flush();
    // Adds these core events of the root window to the ones this process selects. X keeps one core event mask per
    // client and window, so every module selects root events here rather than replacing the others'. Thread-safe.
    void selectRootEvents(std::uint32_t events);
    // A round trip: every request sent before has been handled by the server when this returns.
    void sync();

    // Reads once from the socket and dispatches what it brought and what XCB had queued (the run loop does this when
    // the socket is readable). Main thread only. When the server has gone, prints why and ends the process with
    // status 1.
    void dispatchPending();
    // Dispatches the events XCB has queued already (replies waited for bring in the events before them), without a
    // system call; returns whether there were any. Main thread only; ends the process as dispatchPending does.
    bool dispatchQueued();

private:
    Connection() = default;
    void deliver(xcb_generic_event_t* event);
    void exitIfBroken();
    bool open();
    void queryExtensions();
    void findArgbVisual();

    std::string m_displayName;
    int m_screenNumber = 0;
    xcb_connection_t* m_xcb = nullptr;
    xcb_screen_t* m_screen = nullptr;
    xcb_visualid_t m_argbVisual = 0;
    xcb_colormap_t m_argbColormap = 0;
    ExtensionInfo m_randr, m_xinput, m_xfixes, m_shape, m_xtest;
    std::atomic<std::uint32_t> m_rootEvents {0};
};

} // namespace inkvane::x11
