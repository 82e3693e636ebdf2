#include "platform/x11/window_system.hpp"

#include "platform/appkit/application.hpp"
#include "platform/appkit/screen.hpp"
#include "platform/appkit/window.hpp"
#include "platform/dispatch/run_loop.hpp"
#include "platform/x11/compositing_watch.hpp"
#include "platform/x11/connection.hpp"
#include "platform/x11/global_pointer.hpp"
#include "platform/x11/input_translator.hpp"
#include "platform/x11/our_windows.hpp"
#include "platform/x11/window_backend.hpp"
#include "platform/x11/window_manager.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>

#include <xcb/xfixes.h>
#include <xcb/xinput.h>

// Sections: the window system (stacking, pointer, cursor, global events); X event handling (focus, structure, and
// the dispatch of the windows' input to input_translator.hpp and of raw events to the global pointer). Each window's
// X side is in window_backend.hpp; how it speaks to the window manager, and the stacking and keyboard rules where
// none may act for it, are in window_manager.hpp.

namespace inkvane::x11 {

using appkit::Point;
using appkit::ProjectedState;

namespace {

// ---- the window system ----

class X11WindowSystem final : public appkit::WindowSystem {
public:
    explicit X11WindowSystem(Connection& conn);

    std::unique_ptr<appkit::WindowBackend> createBackend(
        std::weak_ptr<appkit::Window> window, ProjectedState const& state) override
    {
        return std::make_unique<X11WindowBackend>(
            m_conn, std::move(window), state, m_compositing.composited(), m_input.tablets());
    }
    void restack(std::vector<appkit::WindowBackend*> const& bottomToTop) override;
    Point mouseLocation() override;
    bool primaryButtonDown() override;
    void setCursorHidden(bool hidden) override;
    bool startGlobalEvents() override
    {
        m_globalEventsWanted = true;
        if (updateRawEvents())
            return true;
        m_globalEventsWanted = false;
        return false;
    }
    void stopGlobalEvents() override
    {
        m_globalEventsWanted = false;
        updateRawEvents();
    }

    void scheduleLevelCheck();
    void keyboardTakenByClick(xcb_window_t previousOwner);

private:
    // The raw events run while global events are wanted or a click elsewhere is watched for; false when they cannot.
    // Any thread: global events are started and stopped from any thread, the click watch on the main one.
    bool updateRawEvents();
    bool selectRawEvents(bool on);
    void watchForClicksElsewhere();
    void handleClickElsewhere();
    void checkLevels();
    void handle(xcb_generic_event_t const& event);
    void handleFocusOut();
    void handleClosedFromOutside(xcb_window_t window, bool destroyed);
    void handleCompositingChanged();

    Connection& m_conn;
    CompositingWatch m_compositing;
    InputTranslator m_input;
    GlobalPointer m_global;
    std::atomic<bool> m_globalEventsWanted {false};
    std::atomic<bool> m_watchingClicks {false};
    // The window that had the keyboard when a click last gave it to one of our windows from another program (none or
    // PointerRoot included): where it goes back once the user clicks elsewhere.
    std::atomic<xcb_window_t> m_keyboardBeforeUs {XCB_NONE};
    // One selection of the raw events at a time, so that the last state asked for is the one X has.
    std::mutex m_rawEventsMutex;
    bool m_rawEventsOn = false;
    // Level checks: at most one waiting; after a fix, the next fix waits a little, so that another program that
    // insists on the top too cannot make us restack on every one of its events.
    bool m_levelCheckPending = false;
    std::chrono::steady_clock::time_point m_lastLevelFix;
};

X11WindowSystem::X11WindowSystem(Connection& conn)
    : m_conn(conn)
    , m_compositing(conn)
    , m_input(conn)
    , m_global(conn, isOurs, [this] { handleClickElsewhere(); })
{
    conn.addEventHandler([this](xcb_generic_event_t const& e) { handle(e); });
    // Windows other programs map, raise or move: the levels may need keeping.
    conn.selectRootEvents(XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
}

std::vector<StackedWindow> stackOf(std::vector<appkit::WindowBackend*> const& bottomToTop)
{
    std::vector<StackedWindow> stack;
    for (auto* backend : bottomToTop)
        if (backend->alive())
            static_cast<X11WindowBackend*>(backend)->stackInto(stack);
    return stack;
}

void X11WindowSystem::restack(std::vector<appkit::WindowBackend*> const& bottomToTop)
{
    auto const stack = stackOf(bottomToTop);
    // A restack tells every client of a change even where nothing moves, and a compositing manager then paints all
    // of each window again (the whole screen for an overlay). Windows already in order are left where they are; two
    // managed ones in a row are the window manager's to order, so they are always asked for.
    bool const managedPair = std::adjacent_find(stack.begin(), stack.end(), [](auto const& a, auto const& b) {
        return a.managed && b.managed;
    }) != stack.end();
    if (!managedPair && levelsHold(m_conn, stack))
        return;
    x11::restack(m_conn, stack);
}

void X11WindowSystem::scheduleLevelCheck()
{
    if (m_levelCheckPending)
        return;
    m_levelCheckPending = true;
    constexpr auto kFixInterval = std::chrono::milliseconds(50);
    auto const sinceFix = std::chrono::steady_clock::now() - m_lastLevelFix;
    auto check = [this] {
        m_levelCheckPending = false;
        checkLevels();
    };
    if (sinceFix < kFixInterval)
        dispatch::mainAfter(kFixInterval - sinceFix, check);
    else
        dispatch::mainAsync(check);
}

void X11WindowSystem::checkLevels()
{
    std::vector<appkit::WindowBackend*> backends;
    for (auto const& w : appkit::Application::shared().orderedWindows())
        if (w->backend())
            backends.push_back(w->backend());
    auto const stack = stackOf(backends);
    if (levelsHold(m_conn, stack))
        return;
    m_lastLevelFix = std::chrono::steady_clock::now();
    x11::restack(m_conn, stack);
}

Point X11WindowSystem::mouseLocation()
{
    auto* c = m_conn.xcb();
    auto* p = xcb_query_pointer_reply(c, xcb_query_pointer(c, m_conn.root()), nullptr);
    if (!p)
        return {};
    Point result = appkit::DisplaySpace::cached().pointToBottomLeft(p->root_x, p->root_y);
    free(p);
    return result;
}

bool X11WindowSystem::primaryButtonDown()
{
    auto* c = m_conn.xcb();
    Reply<xcb_query_pointer_reply_t> p(xcb_query_pointer_reply(c, xcb_query_pointer(c, m_conn.root()), nullptr));
    return p && (p->mask & XCB_BUTTON_MASK_1);
}

void X11WindowSystem::setCursorHidden(bool hidden)
{
    if (!m_conn.xfixes().present)
        return;
    if (hidden)
        xcb_xfixes_hide_cursor(m_conn.xcb(), m_conn.root());
    else
        xcb_xfixes_show_cursor(m_conn.xcb(), m_conn.root());
    m_conn.flush();
}

bool X11WindowSystem::updateRawEvents()
{
    std::lock_guard lock(m_rawEventsMutex);
    bool const on = m_globalEventsWanted || m_watchingClicks;
    if (on == m_rawEventsOn)
        return true;
    if (on) {
        // The watch first, so that the raw events the selection brings find it on, whatever thread this is.
        m_global.start();
        if (!selectRawEvents(true)) {
            m_global.stop();
            return false;
        }
    } else {
        selectRawEvents(false);
        m_global.stop();
    }
    m_rawEventsOn = on;
    return true;
}

void X11WindowSystem::keyboardTakenByClick(xcb_window_t previousOwner)
{
    if (!isOurs(previousOwner))
        m_keyboardBeforeUs = previousOwner;
    watchForClicksElsewhere();
}

void X11WindowSystem::watchForClicksElsewhere()
{
    m_watchingClicks = true;
    if (!updateRawEvents())
        m_watchingClicks = false;
}

// The user pressed a button on another program's window or on the desktop: had one of our windows kept the keyboard,
// typing there would be lost. It goes back to where it was before a click gave it to us; a window manager then
// gives it to the window clicked, if that is another one.
void X11WindowSystem::handleClickElsewhere()
{
    if (!m_watchingClicks)
        return;
    m_watchingClicks = false;
    updateRawEvents();
    if (isOurs(keyboardOwner(m_conn)))
        returnKeyboard(m_conn, m_keyboardBeforeUs.exchange(XCB_NONE));
}

bool X11WindowSystem::selectRawEvents(bool on)
{
    if (!m_conn.xinput().present)
        return false;
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } mask {{XCB_INPUT_DEVICE_ALL_MASTER, 1}, 0};
    if (on) {
        mask.mask = XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS
            | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;
    }
    int error = m_conn.check(xcb_input_xi_select_events_checked(m_conn.xcb(), m_conn.root(), 1, &mask.head));
    return error == 0;
}
// ---- X events ----

void X11WindowSystem::handle(xcb_generic_event_t const& event)
{
    m_global.observe(event);
    if (m_input.handleKeymapEvent(event))
        return;
    if (m_compositing.handle(event)) {
        handleCompositingChanged();
        return;
    }
    switch (event.response_type & 0x7f) {
    case XCB_KEY_PRESS: {
        auto const& e = reinterpret_cast<xcb_key_press_event_t const&>(event);
        if (auto* backend = backendOf(e.event))
            backend->userActed(e.time, false);
        m_input.handleKey(e, true);
        break;
    }
    case XCB_KEY_RELEASE: m_input.handleKey(reinterpret_cast<xcb_key_press_event_t const&>(event), false); break;
    case XCB_ENTER_NOTIFY: m_input.handleEnter(reinterpret_cast<xcb_enter_notify_event_t const&>(event)); break;
    case XCB_LEAVE_NOTIFY: m_input.handleLeave(reinterpret_cast<xcb_leave_notify_event_t const&>(event)); break;
    case XCB_BUTTON_PRESS: {
        auto const& e = reinterpret_cast<xcb_button_press_event_t const&>(event);
        if (auto* backend = e.detail <= 3 ? backendOf(e.event) : nullptr)
            backend->userActed(e.time, true);
        m_input.handleButton(e, true);
        break;
    }
    case XCB_BUTTON_RELEASE:
        m_input.handleButton(reinterpret_cast<xcb_button_press_event_t const&>(event), false);
        break;
    case XCB_MOTION_NOTIFY: m_input.handleMotion(reinterpret_cast<xcb_motion_notify_event_t const&>(event)); break;
    case XCB_GE_GENERIC: {
        auto const& ge = reinterpret_cast<xcb_ge_generic_event_t const&>(event);
        if (!m_conn.xinput().present || ge.extension != m_conn.xinput().majorOpcode)
            break;
        // Raw events are the global pointer's.
        if (ge.event_type == XCB_INPUT_MOTION || ge.event_type == XCB_INPUT_BUTTON_PRESS
            || ge.event_type == XCB_INPUT_BUTTON_RELEASE)
            m_input.handleTablet(reinterpret_cast<xcb_input_button_press_event_t const&>(event));
        break;
    }
    case XCB_FOCUS_IN: {
        auto const& e = reinterpret_cast<xcb_focus_in_event_t const&>(event);
        if (e.detail == XCB_NOTIFY_DETAIL_POINTER || e.detail == XCB_NOTIFY_DETAIL_INFERIOR
            || e.mode == XCB_NOTIFY_MODE_GRAB || e.mode == XCB_NOTIFY_MODE_UNGRAB)
            break;
        if (auto entry = entryFor(e.event)) {
            if (auto owner = entry->owner.lock(); owner && !owner->isKeyWindow())
                owner->handleBecameKey();
        }
        break;
    }
    case XCB_FOCUS_OUT: {
        auto const& e = reinterpret_cast<xcb_focus_out_event_t const&>(event);
        if (e.detail != XCB_NOTIFY_DETAIL_INFERIOR && e.mode != XCB_NOTIFY_MODE_GRAB && isOurs(e.event)) {
            m_input.keyboardLeft();
            handleFocusOut();
        }
        break;
    }
    case XCB_EXPOSE: {
        auto const& e = reinterpret_cast<xcb_expose_event_t const&>(event);
        auto entry = entryFor(e.window);
        auto owner = entry ? entry->owner.lock() : nullptr;
        if (!owner || !owner->backend())
            break;
        if (auto area = backendOf(*owner)->exposed(
                event.full_sequence, PixelRect::fromXYWH(e.x, e.y, e.width, e.height), e.count))
            owner->presentAgain(*area);
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        // Seen by the window and by the root: the first notice closes it, the second finds nothing of ours.
        auto const& e = reinterpret_cast<xcb_destroy_notify_event_t const&>(event);
        if (isOurs(e.window))
            handleClosedFromOutside(e.window, true);
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        auto const& e = reinterpret_cast<xcb_configure_notify_event_t const&>(event);
        if (e.event == e.window) {
            if (auto* backend = backendOf(e.window))
                backend->configured(e, (event.response_type & 0x80) != 0, event.full_sequence);
        } else if (e.event == m_conn.root() && !isOurs(e.window)) {
            scheduleLevelCheck(); // another window moved in the stack
        }
        break;
    }
    case XCB_MAP_NOTIFY: {
        auto const& e = reinterpret_cast<xcb_map_notify_event_t const&>(event);
        if (e.event == m_conn.root() && !isOurs(e.window))
            scheduleLevelCheck(); // another program's window (or a window manager's frame) came up
        break;
    }
    case XCB_UNMAP_NOTIFY: {
        auto const& e = reinterpret_cast<xcb_unmap_notify_event_t const&>(event);
        if (e.event == e.window) {
            if (auto* backend = backendOf(e.window))
                backend->unmapped();
        }
        break;
    }
    case XCB_CIRCULATE_NOTIFY: {
        auto const& e = reinterpret_cast<xcb_circulate_notify_event_t const&>(event);
        if (e.event == m_conn.root())
            scheduleLevelCheck();
        break;
    }
    case XCB_REPARENT_NOTIFY: {
        auto const& e = reinterpret_cast<xcb_reparent_notify_event_t const&>(event);
        if (e.event == e.window) {
            if (auto* backend = backendOf(e.window))
                backend->reparented();
        }
        break;
    }
    case XCB_CLIENT_MESSAGE: {
        auto const& e = reinterpret_cast<xcb_client_message_event_t const&>(event);
        if (e.type == m_conn.atom("WM_PROTOCOLS") && e.data.data32[0] == m_conn.atom("WM_DELETE_WINDOW")
            && isOurs(e.window))
            handleClosedFromOutside(e.window, false);
        break;
    }
    default: break;
    }
}

void X11WindowSystem::handleCompositingChanged()
{
    bool const composited = m_compositing.composited();
    std::vector<std::shared_ptr<appkit::Window>> owners;
    {
        auto& w = ourWindows();
        std::lock_guard lock(w.mutex);
        // Each window is listed under its catcher too: it is told once.
        for (auto const& [id, entry] : w.entries) {
            if (auto owner = entry.owner.lock(); owner && id == static_cast<xcb_window_t>(owner->windowNumber()))
                owners.push_back(std::move(owner));
        }
    }
    for (auto const& owner : owners) {
        if (owner->backend())
            backendOf(*owner)->compositingChanged(composited);
    }
}

// A window closed by the window manager, or destroyed by another program, closes as if the user had closed it, so
// whoever watches it (the engine, the program) does what a closed window calls for; a line says which and why.
void X11WindowSystem::handleClosedFromOutside(xcb_window_t window, bool destroyed)
{
    auto entry = entryFor(window);
    auto owner = entry ? entry->owner.lock() : nullptr;
    if (!owner)
        return;
    if (destroyed)
        backendOf(*owner)->windowDestroyed();
    std::fprintf(stderr, "Window \"%s\" was %s\n", owner->title().c_str(),
        destroyed ? "destroyed by another program" : "closed by the window manager");
    owner->close();
}

void X11WindowSystem::handleFocusOut()
{
    auto* c = m_conn.xcb();
    auto* r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    xcb_window_t focus = r ? r->focus : XCB_NONE;
    free(r);
    if (isOurs(focus))
        return;
    // The keyboard left us for another program by itself.
    if (m_watchingClicks) {
        m_watchingClicks = false;
        updateRawEvents();
    }
    appkit::Application::shared().resignActive();
}

} // namespace

appkit::WindowSystem& windowSystem()
{
    static X11WindowSystem& instance = *new X11WindowSystem(*Connection::shared());
    return instance;
}

void scheduleLevelCheck() { static_cast<X11WindowSystem&>(windowSystem()).scheduleLevelCheck(); }

void keyboardTakenByClick(xcb_window_t previousOwner)
{
    static_cast<X11WindowSystem&>(windowSystem()).keyboardTakenByClick(previousOwner);
}

} // namespace inkvane::x11
