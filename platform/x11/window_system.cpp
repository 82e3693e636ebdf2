#include "platform/x11/window_system.hpp"

#include "platform/appkit/application.hpp"
#include "platform/appkit/screen.hpp"
#include "platform/appkit/window.hpp"
#include "platform/dispatch/run_loop.hpp"
#include "platform/system/system_info.hpp"
#include "platform/x11/compositing_watch.hpp"
#include "platform/x11/connection.hpp"
#include "platform/x11/global_pointer.hpp"
#include "platform/x11/keyboard.hpp"
#include "platform/x11/tablet.hpp"
#include "platform/x11/window_manager.hpp"
#include "platform/x11/window_shape.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <unistd.h>

#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>

// Sections: helpers; the per-window backend; the window system (stacking, pointer, cursor, global events);
// X event handling (window input, focus, structure); raw events go to the global pointer. How each window speaks
// to the window manager, and the stacking and keyboard rules where none may act for it, are in window_manager.hpp.

namespace inkvane::x11 {

using appkit::EventType;
using appkit::Point;
using appkit::ProjectedState;
using appkit::Rect;

namespace {

constexpr std::uint32_t kWindowEvents = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY
    | XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE
    | XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW
    | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_PROPERTY_CHANGE;

// What the window that takes the pointer over a window cut to its pixels listens to.
// (Not its structure: its notices would be taken for the window's.)
constexpr std::uint32_t kCatcherEvents = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE
    | XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW
    | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;

// Frames asked for and not yet confirmed are kept this long at most (a window manager need not answer every one).
constexpr std::size_t kMaxPendingFrames = 16;

// X positions are 16-bit signed and sizes 16-bit unsigned and at least 1; the model may hold anything.
std::int16_t clampPosition(double v)
{
    if (std::isnan(v))
        return 0;
    return static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
}

std::uint16_t clampSize(double v)
{
    if (std::isnan(v))
        return 1;
    return static_cast<std::uint16_t>(std::clamp(v, 1.0, 65535.0));
}

// Each DisplaySpace::current() asks the server afresh: callers take it once per request or event.
PixelGeometry toPixels(appkit::DisplaySpace const& space, Rect const& frame)
{
    auto px = space.toPixels(frame);
    return {clampPosition(px.x), clampPosition(px.y), clampSize(px.width), clampSize(px.height)};
}

// What the event handler needs of one of our windows, keyed by X window id.
struct Entry {
    std::weak_ptr<appkit::Window> owner;
    int pixelHeight = 1;
    bool ownDestroy = false;
};

struct Windows {
    std::mutex mutex;
    std::map<xcb_window_t, Entry> entries;
};

Windows& windows()
{
    static Windows& instance = *new Windows;
    return instance;
}

bool isOurs(xcb_window_t window)
{
    auto& w = windows();
    std::lock_guard lock(w.mutex);
    return w.entries.count(window) != 0;
}

std::optional<Entry> entryFor(xcb_window_t window)
{
    auto& w = windows();
    std::lock_guard lock(w.mutex);
    auto it = w.entries.find(window);
    if (it == w.entries.end())
        return std::nullopt;
    return it->second;
}

void setPixelHeight(xcb_window_t window, int height)
{
    auto& w = windows();
    std::lock_guard lock(w.mutex);
    if (auto it = w.entries.find(window); it != w.entries.end())
        it->second.pixelHeight = height;
}

// The server time of the user's last press or key in one of our windows; 0 before the first.
std::atomic<xcb_timestamp_t> g_lastUserTime{0};

// The window that had the keyboard when a click last gave it to one of our windows from another program (none or
// PointerRoot included): where it goes back once the user clicks elsewhere.
std::atomic<xcb_window_t> g_keyboardBeforeUs{XCB_NONE};

// Asks the window system to check, soon, that the levels still hold. Main thread.
void scheduleLevelCheck();
// Asks the window system to give the keyboard back at the user's next click elsewhere. Main thread.
void watchForClicksElsewhere();

xcb_cursor_t cursorOf(Connection& conn, appkit::CursorKind kind);

// ---- the per-window backend ----

class Backend final : public appkit::WindowBackend {
public:
    using Tablets = std::map<std::uint16_t, PressureAxis>;
    Backend(Connection& conn, std::weak_ptr<appkit::Window> owner, ProjectedState const& state, bool composited,
        Tablets const& tablets);
    ~Backend() override { destroy(); }

    std::int64_t nativeNumber() const override { return m_window; }
    void apply(ProjectedState const& state, unsigned changes) override;
    void focus() override;
    void takeKeyboard(bool take) override;
    void present(appkit::PixelImage const& image, std::optional<PixelRect> damage) override;
    void present(std::shared_ptr<appkit::SharedPixels const> const& pixels, std::optional<PixelRect> damage) override;
    bool beginSystemDrag(Point pointer) override;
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
    std::atomic<bool> m_gone{false};
    std::mutex m_mutex; // one change at a time (callers may be on any thread); guards everything below
    ProjectedState m_state;
    // The opacity property as last written (kNoOpacity: deleted); none before the first write.
    std::optional<std::uint64_t> m_writtenOpacity;
    bool m_mapped = false;
    bool m_mapPending = false;
    bool m_overrideRedirect = false;
    xcb_window_t m_topLevel = 0;
    // Where the server last said the window is, and the frames asked for since, oldest first, each with the sequence
    // number of its request: a notice the server sent before it had that request cannot be its answer.
    struct Requested {
        PixelGeometry frame;
        std::uint32_t sequence = 0;
    };
    PixelGeometry m_shown;
    std::deque<Requested> m_requested;
    // A frame a window manager answered with another one: asked again while the window stays there, it is not sent.
    std::optional<std::pair<PixelGeometry, PixelGeometry>> m_refused;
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

Backend::Backend(Connection& conn, std::weak_ptr<appkit::Window> owner, ProjectedState const& state, bool composited,
    Tablets const& tablets)
    : m_conn(conn)
    , m_owner(owner)
    , m_window(xcb_generate_id(conn.xcb()))
    , m_composited(composited)
    , m_shape(conn, m_window)
    , m_tablets(tablets)
    , m_catcher(xcb_generate_id(conn.xcb()))
{
    auto* c = conn.xcb();
    m_topLevel = m_window;
    auto const g = toPixels(appkit::DisplaySpace::current(), state.frame);
    m_shown = g;
    // Until it is mapped, a window is override-redirect: its requests then never reach a window manager, which would
    // carry out stale ones for a window it does not manage yet. Its form is settled when it is mapped.
    m_overrideRedirect = true;
    std::uint8_t depth = XCB_COPY_FROM_PARENT;
    xcb_visualid_t visual = conn.screen()->root_visual;
    std::uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK;
    std::vector<std::uint32_t> values{0, 0, 1, kWindowEvents};
    m_depth = conn.screen()->root_depth;
    if (conn.argbVisual()) {
        depth = 32;
        m_depth = 32;
        visual = conn.argbVisual();
        mask |= XCB_CW_COLORMAP;
        values.push_back(conn.argbColormap());
    }
    {
        auto& w = windows();
        std::lock_guard lock(w.mutex);
        w.entries[m_window] = Entry{owner, g.height, false};
        w.entries[m_catcher] = Entry{std::move(owner), g.height, false};
    }
    xcb_create_window(c, depth, m_window, conn.root(), g.x, g.y, g.width, g.height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        visual, mask, values.data());
    static char const kClass[] = "inkvane\0Inkvane";
    setProperty("WM_CLASS", XCB_ATOM_STRING, 8, sizeof kClass, kClass);
    std::uint32_t pid = static_cast<std::uint32_t>(getpid());
    setProperty("_NET_WM_PID", XCB_ATOM_CARDINAL, 32, 1, &pid);
    xcb_atom_t protocols[] = {conn.atom("WM_DELETE_WINDOW")};
    setProperty("WM_PROTOCOLS", XCB_ATOM_ATOM, 32, 1, protocols);
    m_gc = xcb_generate_id(c);
    xcb_create_gc(c, m_gc, m_window, 0, nullptr);
    apply(state, appkit::changeAll & ~appkit::changeVisible & ~appkit::changeFrame);
    if (state.visible)
        apply(state, appkit::changeVisible);
    conn.flush();
}

void Backend::setProperty(char const* name, xcb_atom_t type, std::uint8_t format, std::uint32_t count, void const* data)
{
    xcb_change_property(
        m_conn.xcb(), XCB_PROP_MODE_REPLACE, m_window, m_conn.atom(name), type, format, count, data);
}

void Backend::apply(ProjectedState const& s, unsigned changes)
{
    bool mapSoon = false;
    bool reshaped = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_gone)
            return;
        m_state = s;
        unsigned const wmChanges = appkit::changeStyle | appkit::changeFrame | appkit::changeLevel | appkit::changeHints;
        std::optional<appkit::DisplaySpace> space;
        if (changes & wmChanges)
            space = appkit::DisplaySpace::current();
        if (changes & appkit::changeTitle)
            applyTitle(s.title);
        if (changes & appkit::changeAlpha)
            applyAlpha(s.alpha);
        // The window manager reads the new hints before it judges a new frame.
        if (changes & wmChanges)
            writeWindowProperties(m_conn, m_window, s, toPixels(*space, s.frame), space->scale, m_mapped);
        if (bool const overrideRedirect = !isManaged(s); m_mapped && overrideRedirect != m_overrideRedirect) {
            // The form holds while the window is shown: a shown window changes it by being mapped again.
            xcb_unmap_window(m_conn.xcb(), m_window);
            setOverrideRedirect(m_conn, m_window, overrideRedirect);
            m_overrideRedirect = overrideRedirect;
            xcb_map_window(m_conn.xcb(), m_window);
        }
        if (changes & appkit::changeFrame)
            applyFrame(toPixels(*space, s.frame));
        if (changes & appkit::changeOpaque)
            reshaped = applyShape();
        if (changes & appkit::changeInput)
            applyInput(s.ignoresMouseEvents);
        if (changes & appkit::changeCursor)
            applyCursor(s.cursor);
        if (changes & appkit::changeVisible) {
            if (s.visible && !m_mapped && !m_mapPending) {
                m_mapPending = true;
                mapSoon = true;
            } else if (!s.visible && m_mapped) {
                if (m_holdsKeyboard)
                    letGoOfKeyboard();
                xcb_unmap_window(m_conn.xcb(), m_window);
                m_mapped = false;
                applyCatcher();
                m_requested.clear();
                if (!m_overrideRedirect) {
                    setOverrideRedirect(m_conn, m_window, true);
                    m_overrideRedirect = true;
                }
            }
        }
        m_conn.flush();
    }
    if (reshaped)
        presentSoon();
    if (mapSoon) {
        dispatch::mainAsync([id = m_window] {
            if (auto entry = entryFor(id)) {
                // Every backend of this window system is a Backend.
                if (auto owner = entry->owner.lock(); owner && owner->backend())
                    static_cast<Backend*>(owner->backend())->map();
            }
        });
    }
}

void Backend::map()
{
    bool overrideRedirect = false;
    {
        std::lock_guard lock(m_mutex);
        m_mapPending = false;
        if (m_gone || m_mapped || !m_state.visible)
            return;
        m_overrideRedirect = !isManaged(m_state);
        if (!m_overrideRedirect) {
            setOverrideRedirect(m_conn, m_window, false);
            // A window manager reads these when it takes the window: the states as a property again (it dropped
            // them when the window was last withdrawn), and as user time the user's last action in our windows (0
            // before any), so that a window shown while the user types elsewhere does not take the keyboard.
            auto const space = appkit::DisplaySpace::current();
            writeWindowProperties(m_conn, m_window, m_state, toPixels(space, m_state.frame), space.scale, false);
            writeUserTime(m_conn, m_window, g_lastUserTime);
        }
        xcb_map_window(m_conn.xcb(), m_window);
        m_mapped = true;
        applyCatcher();
        if (m_keyboardWanted)
            holdKeyboard();
        m_conn.flush();
        overrideRedirect = m_overrideRedirect;
    }
    // What was presented before the map is lost; a window no window manager maps shows it again at once, without
    // waiting for its exposure.
    if (auto owner = m_owner.lock(); owner && overrideRedirect)
        owner->presentAgain();
    scheduleLevelCheck();
}

// Our own unmaps come while the model hides the window, or are followed at once by a map of ours. Any other leaves a
// window the model shows off the screen: another program took it away (xdotool windowunmap, a panel's menu), and it
// is mapped again. A window that a window manager manages is left to it: it unmaps to iconify or to change desktops.
void Backend::unmapped()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_gone || !m_mapped || !m_state.visible || !m_overrideRedirect)
            return;
    }
    // The notice may be old: a program that destroys the window unmaps it first, and a map of ours may have followed.
    auto* c = m_conn.xcb();
    Reply<xcb_get_window_attributes_reply_t> now(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, m_window), nullptr));
    if (!now || now->map_state != XCB_MAP_STATE_UNMAPPED)
        return;
    {
        std::lock_guard lock(m_mutex);
        if (m_gone || !m_mapped || !m_state.visible)
            return;
        xcb_map_window(c, m_window);
        m_conn.flush();
    }
    if (auto owner = m_owner.lock())
        owner->presentAgain();
    scheduleLevelCheck();
}

void Backend::applyFrame(PixelGeometry const& g)
{
    PixelGeometry const expected = m_requested.empty() ? m_shown : m_requested.back().frame;
    if (g == expected || (m_refused && m_refused->first == g && m_refused->second == m_shown))
        return;
    m_refused.reset();
    std::uint32_t values[] = {static_cast<std::uint32_t>(static_cast<std::int32_t>(g.x)),
        static_cast<std::uint32_t>(static_cast<std::int32_t>(g.y)), g.width, g.height};
    auto const request = xcb_configure_window(m_conn.xcb(), m_window,
        XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    m_requested.push_back({g, request.sequence});
    if (m_requested.size() > kMaxPendingFrames)
        m_requested.pop_front();
    setPixelHeight(m_window, g.height);
    setPixelHeight(m_catcher, g.height);
}

void Backend::configured(xcb_configure_notify_event_t const& e, bool synthetic, std::uint32_t sequence)
{
    auto owner = m_owner.lock();
    if (!owner)
        return;
    bool framed;
    {
        std::lock_guard lock(m_mutex);
        if (m_gone)
            return;
        framed = m_topLevel != m_window;
    }
    // A window on the root is told its place in order; inside a window manager's frame the server's notices (relative
    // to the frame) and the window manager's come in no fixed order, so the place is asked of the server.
    std::optional<PixelGeometry> now = PixelGeometry{e.x, e.y, e.width, e.height};
    if (framed && !(now = geometryOnRoot(m_conn, m_window)))
        return;
    std::optional<Rect> learned;
    {
        std::lock_guard lock(m_mutex);
        if (m_gone)
            return;
        // A real notice that changes nothing comes from a restack; it answers no request of ours.
        if (!synthetic && *now == m_shown)
            return;
        m_shown = *now;
        setPixelHeight(m_window, now->height);
        setPixelHeight(m_catcher, now->height);
        applyCatcher();
        bool adopt = false;
        auto const asked
            = std::find_if(m_requested.begin(), m_requested.end(), [&](Requested const& r) { return r.frame == *now; });
        if (asked != m_requested.end()) {
            m_requested.erase(m_requested.begin(), asked + 1); // what we asked for
        } else if (!m_requested.empty() && !sequenceAtOrAfter(sequence, m_requested.front().sequence)) {
            // Sent before the server had our oldest request (a window manager still placing the window it mapped):
            // that request is still to be answered, and will move the window on.
        } else if (!m_requested.empty()) {
            // The answer to our oldest request is this frame: keep it, and do not ask for that one again.
            m_refused.emplace(m_requested.front().frame, *now);
            m_requested.pop_front();
            adopt = m_requested.empty();
        } else {
            adopt = true; // another program's change, or a window manager's
        }
        if (adopt) {
            auto const space = appkit::DisplaySpace::current();
            if (!(toPixels(space, owner->frame()) == *now))
                learned = space.toBottomLeft({now->x, now->y, now->width, now->height});
        }
    }
    if (learned)
        owner->handleExternalFrame(*learned);
}

void Backend::reparented()
{
    xcb_window_t const top = topLevelOf(m_conn, m_window);
    {
        std::lock_guard lock(m_mutex);
        m_topLevel = top;
    }
    scheduleLevelCheck(); // a window manager placed its frame somewhere among ours
}

void Backend::stackInto(std::vector<StackedWindow>& stack)
{
    std::lock_guard lock(m_mutex);
    stack.push_back({m_window, m_topLevel, m_state.level, !m_overrideRedirect});
    if (m_catcherMapped)
        stack.push_back({m_catcher, m_catcher, m_state.level, false});
}

bool Backend::pointerLeaves(xcb_window_t window)
{
    std::lock_guard lock(m_mutex);
    // The window taking the pointer over this one covers it: the pointer left this one for it.
    return !(window == m_window && m_catcherMapped);
}

void Backend::applyTitle(std::string const& title)
{
    auto size = static_cast<std::uint32_t>(title.size());
    setProperty("_NET_WM_NAME", m_conn.atom("UTF8_STRING"), 8, size, title.data());
    setProperty("WM_NAME", m_conn.atom("UTF8_STRING"), 8, size, title.data());
}

void Backend::applyAlpha(double alpha)
{
    constexpr std::uint64_t kNoOpacity = std::uint64_t {1} << 32;
    double const a = std::isnan(alpha) ? 0.0 : std::max(alpha, 0.0);
    std::uint64_t const wanted = a < 1.0 ? std::uint64_t(std::llround(a * 0xFFFFFFFFu)) : kNoOpacity;
    // Every write, even of the same value, has a compositing manager repaint the whole window (a display's worth of
    // pixels for an overlay), and a show sets the same opacity several times over.
    if (m_writtenOpacity == wanted)
        return;
    m_writtenOpacity = wanted;
    if (wanted == kNoOpacity) {
        xcb_delete_property(m_conn.xcb(), m_window, m_conn.atom("_NET_WM_WINDOW_OPACITY"));
        return;
    }
    auto const value = static_cast<std::uint32_t>(wanted);
    setProperty("_NET_WM_WINDOW_OPACITY", XCB_ATOM_CARDINAL, 32, 1, &value);
}

void Backend::applyInput(bool ignores)
{
    applyCatcher();
    if (!m_conn.xfixes().present)
        return;
    auto* c = m_conn.xcb();
    if (!ignores && m_shape.active()) {
        // The input region follows the bounding one unless it is set: a window cut to its pixels still takes the
        // pointer everywhere.
        xcb_rectangle_t const everywhere {0, 0, 0xFFFF, 0xFFFF};
        xcb_shape_rectangles(
            c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, m_window, 0, 0, 1, &everywhere);
        return;
    }
    if (!ignores) {
        xcb_xfixes_set_window_shape_region(c, m_window, XCB_SHAPE_SK_INPUT, 0, 0, XCB_NONE);
        return;
    }
    xcb_xfixes_region_t region = xcb_generate_id(c);
    xcb_xfixes_create_region(c, region, 0, nullptr);
    xcb_xfixes_set_window_shape_region(c, m_window, XCB_SHAPE_SK_INPUT, 0, 0, region);
    xcb_xfixes_destroy_region(c, region);
}

// Cuts the window to its pixels, or shows it whole, as its transparency and the screen's compositing ask; true when
// its pixels must be presented again (a cut window shows nothing until then).
bool Backend::applyShape()
{
    bool const wanted = !m_state.opaque && !m_composited && m_depth == 32 && m_conn.shape().present;
    if (wanted == m_shape.active())
        return false;
    if (wanted)
        m_shape.start();
    else
        m_shape.stop();
    applyInput(m_state.ignoresMouseEvents);
    m_exposed.reset();
    return true;
}

void Backend::applyCatcher()
{
    bool const wanted = m_shape.active() && !m_state.ignoresMouseEvents && m_mapped;
    auto* c = m_conn.xcb();
    if (!wanted) {
        if (m_catcherMapped)
            xcb_unmap_window(c, m_catcher);
        m_catcherMapped = false;
        return;
    }
    if (!m_catcherMade) {
        std::uint32_t const values[] = {1, kCatcherEvents, cursorOf(m_conn, m_state.cursor)};
        xcb_create_window(c, 0, m_catcher, m_conn.root(), m_shown.x, m_shown.y, m_shown.width, m_shown.height, 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
            XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK | XCB_CW_CURSOR, values);
        selectTabletEvents(m_conn, m_catcher, m_tablets);
        m_catcherMade = true;
    }
    // Right over the window before it is mapped, so that it never covers what stands above the window.
    std::uint32_t const place[] = {static_cast<std::uint32_t>(static_cast<std::int32_t>(m_shown.x)),
        static_cast<std::uint32_t>(static_cast<std::int32_t>(m_shown.y)), m_shown.width, m_shown.height, m_topLevel,
        XCB_STACK_MODE_ABOVE};
    xcb_configure_window(c, m_catcher,
        XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT
            | XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE,
        place);
    if (!m_catcherMapped)
        xcb_map_window(c, m_catcher);
    m_catcherMapped = true;
}

void Backend::compositingChanged(bool composited)
{
    bool reshaped = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_gone)
            return;
        m_composited = composited;
        reshaped = applyShape();
        m_conn.flush();
    }
    if (reshaped)
        presentSoon();
}

// Presents the window's contents again from the main thread, where the painter runs.
void Backend::presentSoon(std::optional<PixelRect> area)
{
    dispatch::mainAsync([id = m_window, area] {
        if (auto entry = entryFor(id)) {
            if (auto owner = entry->owner.lock())
                owner->presentAgain(area);
        }
    });
}

std::optional<PixelRect> Backend::exposed(std::uint32_t sequence, PixelRect area, int count)
{
    std::lock_guard lock(m_mutex);
    if (m_gone)
        return std::nullopt;
    if (!m_shape.active() || !m_shape.repaintedAlready(sequence, area)) {
        if (!m_exposed) {
            m_exposed = area;
        } else {
            int const left = std::min(m_exposed->x, area.x), top = std::min(m_exposed->y, area.y);
            int const right = std::max(m_exposed->x + m_exposed->width, area.x + area.width);
            int const bottom = std::max(m_exposed->y + m_exposed->height, area.y + area.height);
            m_exposed = PixelRect {left, top, right - left, bottom - top};
        }
    }
    if (count != 0)
        return std::nullopt;
    return std::exchange(m_exposed, std::nullopt);
}

// The cursors, made once per process: glyphs of the core cursor font, and an empty one for none.
xcb_cursor_t cursorOf(Connection& conn, appkit::CursorKind kind)
{
    static std::mutex mutex;
    static std::map<appkit::CursorKind, xcb_cursor_t> made;
    std::lock_guard lock(mutex);
    if (auto it = made.find(kind); it != made.end())
        return it->second;
    auto* c = conn.xcb();
    xcb_cursor_t cursor = xcb_generate_id(c);
    if (kind == appkit::CursorKind::none) {
        xcb_pixmap_t blank = xcb_generate_id(c);
        xcb_create_pixmap(c, 1, blank, conn.root(), 1, 1);
        xcb_create_cursor(c, cursor, blank, blank, 0, 0, 0, 0, 0, 0, 0, 0);
        xcb_free_pixmap(c, blank);
    } else {
        // Glyph numbers of the cursor font: left_ptr, fleur, hand2, xterm.
        std::uint16_t const glyph = kind == appkit::CursorKind::move ? 52
            : kind == appkit::CursorKind::pointingHand              ? 60
            : kind == appkit::CursorKind::iBeam                     ? 152
                                                                    : 68;
        xcb_font_t font = xcb_generate_id(c);
        xcb_open_font(c, font, 6, "cursor");
        xcb_create_glyph_cursor(c, cursor, font, font, glyph, glyph + 1, 0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF);
        xcb_close_font(c, font);
    }
    made.emplace(kind, cursor);
    return cursor;
}

void Backend::applyCursor(appkit::CursorKind kind)
{
    xcb_cursor_t cursor = cursorOf(m_conn, kind);
    xcb_change_window_attributes(m_conn.xcb(), m_window, XCB_CW_CURSOR, &cursor);
    if (m_catcherMade)
        xcb_change_window_attributes(m_conn.xcb(), m_catcher, XCB_CW_CURSOR, &cursor);
}

// Made key by the program: a window with a title bar takes the keyboard when the program has it already, never from
// another program (the user may be typing there); a borderless one only through a keyboard request.
void Backend::focus()
{
    std::lock_guard lock(m_mutex);
    if (m_gone || !m_mapped || !m_state.titled || !m_state.acceptsFocus || m_state.utility)
        return;
    xcb_window_t const owner = keyboardOwner(m_conn);
    if (owner != m_window && isOurs(owner))
        giveKeyboard(m_conn, m_window, !m_overrideRedirect, XCB_CURRENT_TIME);
}

void Backend::takeKeyboard(bool take)
{
    std::lock_guard lock(m_mutex);
    if (m_gone || take == m_keyboardWanted)
        return;
    m_keyboardWanted = take;
    if (take && m_mapped)
        holdKeyboard();
    else if (!take && m_holdsKeyboard)
        letGoOfKeyboard();
    m_conn.flush();
}

void Backend::holdKeyboard()
{
    xcb_window_t const owner = keyboardOwner(m_conn);
    if (owner != m_window)
        m_keyboardBefore = owner;
    // Now, not at the time of the last press: the keyboard may have moved since, and an older time would be refused.
    xcb_set_input_focus(m_conn.xcb(), XCB_INPUT_FOCUS_POINTER_ROOT, m_window, XCB_CURRENT_TIME);
    m_holdsKeyboard = true;
}

void Backend::letGoOfKeyboard()
{
    // Only while it is still ours: the user may have given it to another window since.
    if (keyboardOwner(m_conn) == m_window)
        returnKeyboard(m_conn, m_keyboardBefore);
    m_holdsKeyboard = false;
    m_keyboardBefore = XCB_NONE;
}

void Backend::userActed(xcb_timestamp_t time, bool press)
{
    g_lastUserTime = time;
    std::lock_guard lock(m_mutex);
    if (m_gone)
        return;
    if (!m_overrideRedirect)
        writeUserTime(m_conn, m_window, time);
    // A click gives a window with a title bar the keyboard. A window manager does it for the windows it manages; the
    // others, and all of them on a bare server, get it from us.
    if (!press || !takesFocusOnClick(m_state))
        return;
    xcb_window_t const owner = keyboardOwner(m_conn);
    if (owner == m_window)
        return;
    if (!isOurs(owner))
        g_keyboardBeforeUs = owner;
    xcb_set_input_focus(m_conn.xcb(), XCB_INPUT_FOCUS_POINTER_ROOT, m_window, time);
    m_conn.flush();
    // No window manager gives it back when the user clicks another program: ours are not its windows, and it may
    // still take that program for the one that has the keyboard.
    watchForClicksElsewhere();
}

void Backend::present(appkit::PixelImage const& image, std::optional<PixelRect> damage)
{
    std::lock_guard lock(m_mutex);
    if (m_gone || image.width > 65535 || image.height > 65535)
        return;
    showPixels(image.pixels.data(), image.width, image.height,
        damage.value_or(PixelRect {0, 0, image.width, image.height}), 0);
    m_conn.flush();
}

// Pixels in shared memory are read by the server straight from it: a request names only the rectangle. The
// server may read them after the painter drew the next frame into them; that frame's own present follows, so what
// the window shows in the end is right.
void Backend::present(std::shared_ptr<appkit::SharedPixels const> const& pixels, std::optional<PixelRect> damage)
{
    std::lock_guard lock(m_mutex);
    if (m_gone || pixels->width() > 65535 || pixels->height() > 65535)
        return;
    if (pixels != m_shared)
        attachShared(pixels);
    showPixels(pixels->data(), pixels->width(), pixels->height(),
        damage.value_or(PixelRect {0, 0, pixels->width(), pixels->height()}), m_segment);
    m_conn.flush();
}

// Sends area of the pixels (rows of width words), through the shared memory segment when there is one; a window cut
// to its pixels takes in what they now draw before, and lets go of what they no longer draw after.
void Backend::showPixels(std::uint32_t const* pixels, int width, int height, PixelRect area, xcb_shm_seg_t segment)
{
    if (m_shape.active())
        m_shape.beforePresent(pixels, static_cast<std::size_t>(width), width, height, area);
    if (segment) {
        xcb_shm_put_image(m_conn.xcb(), m_window, m_gc, static_cast<std::uint16_t>(width),
            static_cast<std::uint16_t>(height), static_cast<std::uint16_t>(area.x), static_cast<std::uint16_t>(area.y),
            static_cast<std::uint16_t>(area.width), static_cast<std::uint16_t>(area.height),
            static_cast<std::int16_t>(area.x), static_cast<std::int16_t>(area.y), m_depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
            segment, 0);
    } else {
        putImage(pixels, width, area);
    }
    if (m_shape.active())
        m_shape.afterPresent();
}

// Lets the server map the pixels' shared memory file (MIT-SHM 1.2), read-only, in place of the previous pixels.
void Backend::attachShared(std::shared_ptr<appkit::SharedPixels const> const& pixels)
{
    auto* c = m_conn.xcb();
    if (m_segment)
        xcb_shm_detach(c, m_segment);
    m_segment = 0;
    m_shared = pixels;
    static bool const shmFiles = [c] {
        auto const* shm = xcb_get_extension_data(c, &xcb_shm_id);
        if (!shm || !shm->present)
            return false;
        Reply<xcb_shm_query_version_reply_t> version(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
        return version && (version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 2));
    }();
    if (!shmFiles || pixels->fd() < 0)
        return;
    // XCB closes the descriptor it sends.
    int const fd = fcntl(pixels->fd(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return;
    xcb_shm_seg_t const segment = xcb_generate_id(c);
    if (Reply<xcb_generic_error_t> error(xcb_request_check(c, xcb_shm_attach_fd_checked(c, segment, fd, 1))); !error)
        m_segment = segment;
}

// Sends the area of the pixels (rows of width words) in strips that fit the server's request size limit.
void Backend::putImage(std::uint32_t const* pixels, int width, PixelRect area)
{
    auto* c = m_conn.xcb();
    std::uint32_t const rowBytes = static_cast<std::uint32_t>(area.width) * 4;
    std::uint32_t const maxBytes = xcb_get_maximum_request_length(c) * 4 - 64;
    int const rowsPerRequest = std::max<int>(1, static_cast<int>(maxBytes / rowBytes));
    bool const whole = area.x == 0 && area.width == width;
    std::vector<std::uint32_t> strip;
    for (int row = area.y; row < area.y + area.height; row += rowsPerRequest) {
        int rows = std::min(rowsPerRequest, area.y + area.height - row);
        auto const* first = pixels + static_cast<std::size_t>(row) * width + area.x;
        if (!whole) {
            // Rows of a narrower rectangle are not contiguous in the image: pack them.
            strip.resize(static_cast<std::size_t>(rows) * area.width);
            for (int r = 0; r < rows; ++r)
                std::memcpy(&strip[static_cast<std::size_t>(r) * area.width],
                    first + static_cast<std::size_t>(r) * width, rowBytes);
            first = strip.data();
        }
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, m_gc, static_cast<std::uint16_t>(area.width),
            static_cast<std::uint16_t>(rows), static_cast<std::int16_t>(area.x), static_cast<std::int16_t>(row), 0,
            m_depth, rowBytes * static_cast<std::uint32_t>(rows), reinterpret_cast<std::uint8_t const*>(first));
    }
}

bool Backend::beginSystemDrag(Point pointer)
{
    {
        // No window manager moves a window it does not manage.
        std::lock_guard lock(m_mutex);
        if (m_gone || m_overrideRedirect)
            return false;
    }
    // The window manager moves the window by the pointer's way from this point, which may lie behind the pointer.
    auto const at = appkit::DisplaySpace::cached().toPixels({pointer.x, pointer.y, 0, 0});
    return requestMoveWithPointer(m_conn, m_window, static_cast<int>(at.x), static_cast<int>(at.y));
}

void Backend::endSystemDrag()
{
    std::lock_guard lock(m_mutex);
    if (!m_gone && !m_overrideRedirect)
        cancelMoveWithPointer(m_conn, m_window);
}

bool Backend::grabPointer(bool grab)
{
    std::lock_guard lock(m_mutex);
    if (m_gone)
        return false;
    auto* c = m_conn.xcb();
    if (!grab) {
        xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        m_conn.flush();
        return true;
    }
    Reply<xcb_grab_pointer_reply_t> pointer(xcb_grab_pointer_reply(c,
        xcb_grab_pointer(c, 0, m_window,
            XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION,
            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
        nullptr));
    if (!pointer || pointer->status != XCB_GRAB_STATUS_SUCCESS)
        return false;
    // The keyboard too, so that Escape reaches the drag wherever the focus is; the drag goes on without it.
    free(xcb_grab_keyboard_reply(
        c, xcb_grab_keyboard(c, 0, m_window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));
    return true;
}

void Backend::release(bool destroyWindow)
{
    // Under the lock of apply and present: one of them may be sending requests for the window on another thread.
    std::lock_guard lock(m_mutex);
    if (m_gone.exchange(true))
        return;
    {
        auto& w = windows();
        std::lock_guard entries(w.mutex);
        w.entries.erase(m_window);
        w.entries.erase(m_catcher);
    }
    if (m_segment)
        xcb_shm_detach(m_conn.xcb(), m_segment);
    m_segment = 0;
    m_shared.reset();
    if (m_holdsKeyboard && destroyWindow)
        letGoOfKeyboard();
    xcb_free_gc(m_conn.xcb(), m_gc);
    if (m_catcherMade)
        xcb_destroy_window(m_conn.xcb(), m_catcher);
    if (destroyWindow)
        xcb_destroy_window(m_conn.xcb(), m_window);
    m_conn.flush();
}

// ---- the window system ----

class System final : public appkit::WindowSystem {
public:
    explicit System(Connection& conn);

    std::unique_ptr<appkit::WindowBackend> createBackend(
        std::weak_ptr<appkit::Window> window, ProjectedState const& state) override
    {
        auto backend
            = std::make_unique<Backend>(m_conn, std::move(window), state, m_compositing.composited(), m_tablets);
        selectTabletEvents(m_conn, static_cast<xcb_window_t>(backend->nativeNumber()), m_tablets);
        return backend;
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
    void watchForClicksElsewhere();

private:
    // The raw events run while global events are wanted or a click elsewhere is watched for; false when they cannot.
    // Any thread: global events are started and stopped from any thread, the click watch on the main one.
    bool updateRawEvents();
    bool selectRawEvents(bool on);
    void handleClickElsewhere();
    void checkLevels();
    void handle(xcb_generic_event_t const& event);
    void handleButton(xcb_button_press_event_t const& e, bool press);
    void handleMotion(xcb_motion_notify_event_t const& e);
    void handleFocusOut();
    void handleKey(xcb_key_press_event_t const& e, bool press);
    void handleTablet(xcb_input_button_press_event_t const& e);
    void handleClosedFromOutside(xcb_window_t window, bool destroyed);
    void handleCompositingChanged();
    void deliverLocal(xcb_window_t window, EventType type, int x, int y, double scroll, std::uint16_t state,
        xcb_timestamp_t time);

    Connection& m_conn;
    CompositingWatch m_compositing;
    std::unique_ptr<Keyboard> m_keyboard;
    KeyRepeatFilter m_repeats;
    std::map<std::uint16_t, PressureAxis> m_tablets;
    // The pressure of the last tablet event; the core event of the same time stamp takes it.
    struct TabletSample {
        xcb_timestamp_t time = 0;
        double pressure = 0;
    };
    std::optional<TabletSample> m_lastTablet;
    GlobalPointer m_global;
    std::atomic<bool> m_globalEventsWanted {false};
    std::atomic<bool> m_watchingClicks {false};
    // One selection of the raw events at a time, so that the last state asked for is the one X has.
    std::mutex m_rawEventsMutex;
    bool m_rawEventsOn = false;
    // Level checks: at most one waiting; after a fix, the next fix waits a little, so that another program that
    // insists on the top too cannot make us restack on every one of its events.
    bool m_levelCheckPending = false;
    std::chrono::steady_clock::time_point m_lastLevelFix;
};

// Only our backends are ever given to the window system; each of them is a Backend.
Backend* backendOf(appkit::Window const& window)
{
    return static_cast<Backend*>(window.backend());
}

Backend* backendOf(xcb_window_t window)
{
    auto entry = entryFor(window);
    auto owner = entry ? entry->owner.lock() : nullptr;
    return owner ? backendOf(*owner) : nullptr;
}

System::System(Connection& conn)
    : m_conn(conn)
    , m_compositing(conn)
    , m_global(conn, isOurs, [this] { handleClickElsewhere(); })
{
    m_keyboard = std::make_unique<Keyboard>(conn.xcb(), conn.displayName());
    m_repeats.setDetectable(m_keyboard->detectableAutoRepeat());
    m_tablets = findPressureDevices(conn);
    conn.addEventHandler([this](xcb_generic_event_t const& e) { handle(e); });
    // Windows other programs map, raise or move: the levels may need keeping.
    conn.selectRootEvents(XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
}

std::vector<StackedWindow> stackOf(std::vector<appkit::WindowBackend*> const& bottomToTop)
{
    std::vector<StackedWindow> stack;
    for (auto* backend : bottomToTop)
        if (backend->alive())
            static_cast<Backend*>(backend)->stackInto(stack);
    return stack;
}

void System::restack(std::vector<appkit::WindowBackend*> const& bottomToTop)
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

void System::scheduleLevelCheck()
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

void System::checkLevels()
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

Point System::mouseLocation()
{
    auto* c = m_conn.xcb();
    auto* p = xcb_query_pointer_reply(c, xcb_query_pointer(c, m_conn.root()), nullptr);
    if (!p)
        return {};
    Point result = appkit::DisplaySpace::cached().pointToBottomLeft(p->root_x, p->root_y);
    free(p);
    return result;
}

bool System::primaryButtonDown()
{
    auto* c = m_conn.xcb();
    Reply<xcb_query_pointer_reply_t> p(xcb_query_pointer_reply(c, xcb_query_pointer(c, m_conn.root()), nullptr));
    return p && (p->mask & XCB_BUTTON_MASK_1);
}

void System::setCursorHidden(bool hidden)
{
    if (!m_conn.xfixes().present)
        return;
    if (hidden)
        xcb_xfixes_hide_cursor(m_conn.xcb(), m_conn.root());
    else
        xcb_xfixes_show_cursor(m_conn.xcb(), m_conn.root());
    m_conn.flush();
}

bool System::updateRawEvents()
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

void System::watchForClicksElsewhere()
{
    m_watchingClicks = true;
    if (!updateRawEvents())
        m_watchingClicks = false;
}

// The user pressed a button on another program's window or on the desktop: had one of our windows kept the keyboard,
// typing there would be lost. It goes back to where it was before a click gave it to us; a window manager then
// gives it to the window clicked, if that is another one.
void System::handleClickElsewhere()
{
    if (!m_watchingClicks)
        return;
    m_watchingClicks = false;
    updateRawEvents();
    if (isOurs(keyboardOwner(m_conn)))
        returnKeyboard(m_conn, g_keyboardBeforeUs.exchange(XCB_NONE));
}

bool System::selectRawEvents(bool on)
{
    if (!m_conn.xinput().present)
        return false;
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, 0};
    if (on) {
        mask.mask = XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS
            | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;
    }
    int error = m_conn.check(xcb_input_xi_select_events_checked(m_conn.xcb(), m_conn.root(), 1, &mask.head));
    return error == 0;
}

void scheduleLevelCheck()
{
    static_cast<System&>(windowSystem()).scheduleLevelCheck();
}

void watchForClicksElsewhere()
{
    static_cast<System&>(windowSystem()).watchForClicksElsewhere();
}

// ---- X events ----

// The model's modifier flags of a core event state.
std::uint64_t modifierFlagsOf(std::uint16_t state)
{
    std::uint64_t flags = 0;
    if (state & XCB_MOD_MASK_SHIFT)
        flags |= appkit::modifier::shift;
    if (state & XCB_MOD_MASK_LOCK)
        flags |= appkit::modifier::capsLock;
    if (state & XCB_MOD_MASK_CONTROL)
        flags |= appkit::modifier::control;
    if (state & XCB_MOD_MASK_1)
        flags |= appkit::modifier::option;
    if (state & XCB_MOD_MASK_4)
        flags |= appkit::modifier::command;
    return flags;
}

void System::handle(xcb_generic_event_t const& event)
{
    m_global.observe(event);
    if (m_keyboard->handleEvent(event))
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
        handleKey(e, true);
        break;
    }
    case XCB_KEY_RELEASE:
        handleKey(reinterpret_cast<xcb_key_press_event_t const&>(event), false);
        break;
    case XCB_ENTER_NOTIFY: {
        // The pointer came in without moving, as when a window under it starts to take input: it hovers there now.
        auto const& e = reinterpret_cast<xcb_enter_notify_event_t const&>(event);
        if (e.detail != XCB_NOTIFY_DETAIL_INFERIOR && e.mode == XCB_NOTIFY_MODE_NORMAL)
            deliverLocal(e.event, EventType::mouseEntered, e.event_x, e.event_y, 0, e.state, e.time);
        break;
    }
    case XCB_LEAVE_NOTIFY: {
        // The pointer left the window itself (not for a child of it, and not because a grab began).
        auto const& e = reinterpret_cast<xcb_leave_notify_event_t const&>(event);
        auto* backend = backendOf(e.event);
        if (e.detail != XCB_NOTIFY_DETAIL_INFERIOR && e.mode != XCB_NOTIFY_MODE_GRAB && backend
            && backend->pointerLeaves(e.event))
            deliverLocal(e.event, EventType::mouseExited, e.event_x, e.event_y, 0, e.state, e.time);
        break;
    }
    case XCB_BUTTON_PRESS: {
        auto const& e = reinterpret_cast<xcb_button_press_event_t const&>(event);
        if (auto* backend = e.detail <= 3 ? backendOf(e.event) : nullptr)
            backend->userActed(e.time, true);
        handleButton(e, true);
        break;
    }
    case XCB_BUTTON_RELEASE:
        handleButton(reinterpret_cast<xcb_button_press_event_t const&>(event), false);
        break;
    case XCB_MOTION_NOTIFY:
        handleMotion(reinterpret_cast<xcb_motion_notify_event_t const&>(event));
        break;
    case XCB_GE_GENERIC: {
        auto const& ge = reinterpret_cast<xcb_ge_generic_event_t const&>(event);
        if (!m_conn.xinput().present || ge.extension != m_conn.xinput().majorOpcode)
            break;
        // Raw events are the global pointer's.
        if (ge.event_type == XCB_INPUT_MOTION || ge.event_type == XCB_INPUT_BUTTON_PRESS
            || ge.event_type == XCB_INPUT_BUTTON_RELEASE)
            handleTablet(reinterpret_cast<xcb_input_button_press_event_t const&>(event));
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
            // Keys held now are released where we do not see it: their next press is a new keystroke.
            m_repeats = KeyRepeatFilter();
            m_repeats.setDetectable(m_keyboard->detectableAutoRepeat());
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
        if (auto area = backendOf(*owner)->exposed(event.full_sequence, {e.x, e.y, e.width, e.height}, e.count))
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
    default:
        break;
    }
}

void System::handleCompositingChanged()
{
    bool const composited = m_compositing.composited();
    std::vector<std::shared_ptr<appkit::Window>> owners;
    {
        auto& w = windows();
        std::lock_guard lock(w.mutex);
        for (auto const& [id, entry] : w.entries) {
            if (auto owner = entry.owner.lock())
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
void System::handleClosedFromOutside(xcb_window_t window, bool destroyed)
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

void System::deliverLocal(xcb_window_t window, EventType type, int x, int y, double scroll, std::uint16_t state,
    xcb_timestamp_t time)
{
    auto entry = entryFor(window);
    if (!entry)
        return;
    auto owner = entry->owner.lock();
    if (!owner)
        return;
    // Only the scale is needed here, on every pointer event, as the events so far left it.
    double const scale = appkit::Screen::cachedScale();
    appkit::Event e;
    e.type = type;
    e.window = owner;
    e.windowNumber = owner->windowNumber();
    e.locationInWindow = {x / scale, (entry->pixelHeight - y) / scale};
    e.timestamp = system::uptime();
    e.clickCount = type == EventType::mouseMoved ? 0 : 1;
    e.scrollingDeltaY = scroll;
    e.modifierFlags = modifierFlagsOf(state);
    if (m_lastTablet && m_lastTablet->time == time) {
        e.subtype = appkit::EventSubtype::tabletPoint;
        e.pressure = m_lastTablet->pressure;
    }
    appkit::Application::shared().sendEvent(e);
}

void System::handleTablet(xcb_input_button_press_event_t const& e)
{
    auto it = m_tablets.find(e.sourceid);
    if (it == m_tablets.end())
        return;
    std::span<std::uint32_t const> mask(xcb_input_button_press_valuator_mask(&e),
        static_cast<std::size_t>(xcb_input_button_press_valuator_mask_length(&e)));
    std::span<xcb_input_fp3232_t const> values(xcb_input_button_press_axisvalues(&e),
        static_cast<std::size_t>(xcb_input_button_press_axisvalues_length(&e)));
    if (auto pressure = pressureOf(mask, values, it->second))
        m_lastTablet = TabletSample{e.time, *pressure};
}

// Key events of the program's own windows (the hotkeys' root-window events are not ours).
void System::handleKey(xcb_key_press_event_t const& e, bool press)
{
    auto entry = entryFor(e.event);
    if (!entry)
        return;
    auto owner = entry->owner.lock();
    if (!owner)
        return;
    bool repeat = false;
    if (press)
        repeat = !m_repeats.press(e.detail, e.time);
    else
        m_repeats.release(e.detail, e.time);
    TranslatedKey key = m_keyboard->translate(e.detail, e.state);
    appkit::Event event;
    event.type = press ? EventType::keyDown : EventType::keyUp;
    event.window = owner;
    event.windowNumber = owner->windowNumber();
    event.timestamp = system::uptime();
    event.modifierFlags = modifierFlagsOf(e.state);
    event.keyCode = e.detail;
    event.keySymbol = key.symbol;
    event.isARepeat = repeat;
    if (press) {
        event.characters = std::move(key.text);
        event.charactersIgnoringModifiers = std::move(key.unmodifiedText);
    }
    appkit::Application::shared().sendEvent(event);
}

void System::handleButton(xcb_button_press_event_t const& e, bool press)
{
    switch (e.detail) {
    case 1:
        deliverLocal(e.event, press ? EventType::leftMouseDown : EventType::leftMouseUp, e.event_x, e.event_y, 0,
            e.state, e.time);
        break;
    case 3:
        deliverLocal(e.event, press ? EventType::rightMouseDown : EventType::rightMouseUp, e.event_x, e.event_y, 0,
            e.state, e.time);
        break;
    case 4:
    case 5:
    case 6:
    case 7:
        if (press)
            deliverLocal(e.event, EventType::scrollWheel, e.event_x, e.event_y, e.detail == 4 ? 1.0 : e.detail == 5 ? -1.0 : 0.0,
                e.state, e.time);
        break;
    default:
        break;
    }
}

void System::handleMotion(xcb_motion_notify_event_t const& e)
{
    EventType type = (e.state & XCB_BUTTON_MASK_1) ? EventType::leftMouseDragged
        : (e.state & XCB_BUTTON_MASK_3)            ? EventType::rightMouseDragged
                                                   : EventType::mouseMoved;
    deliverLocal(e.event, type, e.event_x, e.event_y, 0, e.state, e.time);
}

void System::handleFocusOut()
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
    static System& instance = *new System(*Connection::shared());
    return instance;
}

} // namespace inkvane::x11
