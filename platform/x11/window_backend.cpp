#include "platform/x11/window_backend.hpp"

#include "platform/appkit/screen.hpp"
#include "platform/appkit/window.hpp"
#include "platform/dispatch/run_loop.hpp"
#include "platform/x11/our_windows.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <xcb/shape.h>
#include <xcb/xfixes.h>

namespace inkvane::x11 {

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

// The server time of the user's last press or key in one of our windows; 0 before the first.
std::atomic<xcb_timestamp_t> g_lastUserTime {0};

xcb_cursor_t cursorOf(Connection& conn, appkit::CursorKind kind);

} // namespace

X11WindowBackend::X11WindowBackend(Connection& conn, std::weak_ptr<appkit::Window> owner, ProjectedState const& state,
    bool composited, Tablets const& tablets)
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
    m_frames = FrameNegotiation(g);
    // Until it is mapped, a window is override-redirect: its requests then never reach a window manager, which would
    // carry out stale ones for a window it does not manage yet. Its form is settled when it is mapped.
    m_overrideRedirect = true;
    std::uint8_t depth = XCB_COPY_FROM_PARENT;
    xcb_visualid_t visual = conn.screen()->root_visual;
    std::uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK;
    std::vector<std::uint32_t> values {0, 0, 1, kWindowEvents};
    m_depth = conn.screen()->root_depth;
    if (conn.argbVisual()) {
        depth = 32;
        m_depth = 32;
        visual = conn.argbVisual();
        mask |= XCB_CW_COLORMAP;
        values.push_back(conn.argbColormap());
    }
    {
        auto& w = ourWindows();
        std::lock_guard lock(w.mutex);
        w.entries[m_window] = OurWindow {owner, g.height};
        w.entries[m_catcher] = OurWindow {std::move(owner), g.height};
    }
    xcb_create_window(c, depth, m_window, conn.root(), g.x, g.y, g.width, g.height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        visual, mask, values.data());
    selectTabletEvents(conn, m_window, m_tablets);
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

void X11WindowBackend::setProperty(
    char const* name, xcb_atom_t type, std::uint8_t format, std::uint32_t count, void const* data)
{
    xcb_change_property(m_conn.xcb(), XCB_PROP_MODE_REPLACE, m_window, m_conn.atom(name), type, format, count, data);
}

void X11WindowBackend::apply(ProjectedState const& s, unsigned changes)
{
    bool mapSoon = false;
    bool reshaped = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_gone)
            return;
        m_state = s;
        unsigned const wmChanges
            = appkit::changeStyle | appkit::changeFrame | appkit::changeLevel | appkit::changeHints;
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
                withdraw();
            }
        }
        m_conn.flush();
    }
    if (reshaped)
        presentSoon();
    if (mapSoon)
        mapNextTurn();
}

void X11WindowBackend::mapNextTurn()
{
    dispatch::mainAsync([id = m_window] {
        if (auto entry = entryFor(id)) {
            // Every backend of this window system is an X11WindowBackend.
            if (auto owner = entry->owner.lock(); owner && owner->backend())
                static_cast<X11WindowBackend*>(owner->backend())->map();
        }
    });
}

void X11WindowBackend::withdraw()
{
    if (m_holdsKeyboard)
        letGoOfKeyboard();
    xcb_unmap_window(m_conn.xcb(), m_window);
    m_mapped = false;
    applyCatcher();
    m_frames.forgetRequests();
    if (!m_overrideRedirect) {
        setOverrideRedirect(m_conn, m_window, true);
        m_overrideRedirect = true;
    }
}

void X11WindowBackend::map()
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
void X11WindowBackend::unmapped()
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

void X11WindowBackend::applyFrame(PixelGeometry const& g)
{
    if (!m_frames.needsRequest(g))
        return;
    std::uint32_t values[] = {static_cast<std::uint32_t>(static_cast<std::int32_t>(g.x)),
        static_cast<std::uint32_t>(static_cast<std::int32_t>(g.y)), g.width, g.height};
    auto const request = xcb_configure_window(m_conn.xcb(), m_window,
        XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    m_frames.requested(g, request.sequence);
    setPixelHeight(m_window, g.height);
    setPixelHeight(m_catcher, g.height);
}

void X11WindowBackend::configured(xcb_configure_notify_event_t const& e, bool synthetic, std::uint32_t sequence)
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
    std::optional<PixelGeometry> now = PixelGeometry {e.x, e.y, e.width, e.height};
    if (framed && !(now = geometryOnRoot(m_conn, m_window)))
        return;
    std::optional<Rect> learned;
    {
        std::lock_guard lock(m_mutex);
        if (m_gone)
            return;
        auto const notice = m_frames.noticed(*now, synthetic, sequence);
        if (notice == FrameNegotiation::Notice::unchanged)
            return;
        setPixelHeight(m_window, now->height);
        setPixelHeight(m_catcher, now->height);
        applyCatcher();
        if (notice == FrameNegotiation::Notice::learned) {
            auto const space = appkit::DisplaySpace::current();
            if (!(toPixels(space, owner->frame()) == *now))
                learned = space.toBottomLeft(PixelRect::fromXYWH(now->x, now->y, now->width, now->height));
        }
    }
    if (learned)
        owner->handleExternalFrame(*learned);
}

void X11WindowBackend::reparented()
{
    xcb_window_t const top = topLevelOf(m_conn, m_window);
    {
        std::lock_guard lock(m_mutex);
        m_topLevel = top;
    }
    scheduleLevelCheck(); // a window manager placed its frame somewhere among ours
}

void X11WindowBackend::stackInto(std::vector<StackedWindow>& stack)
{
    std::lock_guard lock(m_mutex);
    stack.push_back({m_window, m_topLevel, m_state.level, !m_overrideRedirect});
    if (m_catcherMapped)
        stack.push_back({m_catcher, m_catcher, m_state.level, false});
}

bool X11WindowBackend::pointerLeaves(xcb_window_t window)
{
    std::lock_guard lock(m_mutex);
    // The window taking the pointer over this one covers it: the pointer left this one for it.
    return !(window == m_window && m_catcherMapped);
}

void X11WindowBackend::applyTitle(std::string const& title)
{
    auto size = static_cast<std::uint32_t>(title.size());
    setProperty("_NET_WM_NAME", m_conn.atom("UTF8_STRING"), 8, size, title.data());
    setProperty("WM_NAME", m_conn.atom("UTF8_STRING"), 8, size, title.data());
}

void X11WindowBackend::applyAlpha(double alpha)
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

void X11WindowBackend::applyInput(bool ignores)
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
bool X11WindowBackend::applyShape()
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

void X11WindowBackend::applyCatcher()
{
    bool const wanted = m_shape.active() && !m_state.ignoresMouseEvents && m_mapped;
    auto* c = m_conn.xcb();
    if (!wanted) {
        if (m_catcherMapped)
            xcb_unmap_window(c, m_catcher);
        m_catcherMapped = false;
        return;
    }
    auto const& shown = m_frames.shown();
    if (!m_catcherMade) {
        std::uint32_t const values[] = {1, kCatcherEvents, cursorOf(m_conn, m_state.cursor)};
        xcb_create_window(c, 0, m_catcher, m_conn.root(), shown.x, shown.y, shown.width, shown.height, 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
            XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK | XCB_CW_CURSOR, values);
        selectTabletEvents(m_conn, m_catcher, m_tablets);
        m_catcherMade = true;
    }
    // Right over the window before it is mapped, so that it never covers what stands above the window.
    std::uint32_t const place[] = {static_cast<std::uint32_t>(static_cast<std::int32_t>(shown.x)),
        static_cast<std::uint32_t>(static_cast<std::int32_t>(shown.y)), shown.width, shown.height, m_topLevel,
        XCB_STACK_MODE_ABOVE};
    xcb_configure_window(c, m_catcher,
        XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT
            | XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE,
        place);
    if (!m_catcherMapped)
        xcb_map_window(c, m_catcher);
    m_catcherMapped = true;
}

void X11WindowBackend::compositingChanged(bool composited)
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
void X11WindowBackend::presentSoon(std::optional<PixelRect> area)
{
    dispatch::mainAsync([id = m_window, area] {
        if (auto entry = entryFor(id)) {
            if (auto owner = entry->owner.lock())
                owner->presentAgain(area);
        }
    });
}

std::optional<PixelRect> X11WindowBackend::exposed(std::uint32_t sequence, PixelRect area, int count)
{
    std::lock_guard lock(m_mutex);
    if (m_gone)
        return std::nullopt;
    if (!m_shape.active() || !m_shape.repaintedAlready(sequence, area)) {
        m_exposed = m_exposed ? m_exposed->expandToInclude(area) : area;
    }
    if (count != 0)
        return std::nullopt;
    return std::exchange(m_exposed, std::nullopt);
}
namespace {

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
            : kind == appkit::CursorKind::pointingHand               ? 60
            : kind == appkit::CursorKind::iBeam                      ? 152
                                                                     : 68;
        xcb_font_t font = xcb_generate_id(c);
        xcb_open_font(c, font, 6, "cursor");
        xcb_create_glyph_cursor(c, cursor, font, font, glyph, glyph + 1, 0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF);
        xcb_close_font(c, font);
    }
    made.emplace(kind, cursor);
    return cursor;
}

} // namespace

void X11WindowBackend::applyCursor(appkit::CursorKind kind)
{
    xcb_cursor_t cursor = cursorOf(m_conn, kind);
    xcb_change_window_attributes(m_conn.xcb(), m_window, XCB_CW_CURSOR, &cursor);
    if (m_catcherMade)
        xcb_change_window_attributes(m_conn.xcb(), m_catcher, XCB_CW_CURSOR, &cursor);
}

// Made key by the program: a window with a title bar takes the keyboard when the program has it already, never from
// another program (the user may be typing there); a borderless one only through a keyboard request.
void X11WindowBackend::focus()
{
    std::lock_guard lock(m_mutex);
    if (m_gone || !m_mapped || !m_state.titled || !m_state.acceptsFocus || m_state.utility)
        return;
    xcb_window_t const owner = keyboardOwner(m_conn);
    if (owner != m_window && isOurs(owner))
        giveKeyboard(m_conn, m_window, !m_overrideRedirect, XCB_CURRENT_TIME);
}

void X11WindowBackend::takeKeyboard(bool take)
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

void X11WindowBackend::holdKeyboard()
{
    xcb_window_t const owner = keyboardOwner(m_conn);
    if (owner != m_window)
        m_keyboardBefore = owner;
    // Now, not at the time of the last press: the keyboard may have moved since, and an older time would be refused.
    xcb_set_input_focus(m_conn.xcb(), XCB_INPUT_FOCUS_POINTER_ROOT, m_window, XCB_CURRENT_TIME);
    m_holdsKeyboard = true;
}

void X11WindowBackend::letGoOfKeyboard()
{
    // Only while it is still ours: the user may have given it to another window since.
    if (keyboardOwner(m_conn) == m_window)
        returnKeyboard(m_conn, m_keyboardBefore);
    m_holdsKeyboard = false;
    m_keyboardBefore = XCB_NONE;
}

void X11WindowBackend::userActed(xcb_timestamp_t time, bool press)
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
    xcb_set_input_focus(m_conn.xcb(), XCB_INPUT_FOCUS_POINTER_ROOT, m_window, time);
    m_conn.flush();
    // No window manager gives it back when the user clicks another program: ours are not its windows, and it may
    // still take that program for the one that has the keyboard.
    keyboardTakenByClick(owner);
}

void X11WindowBackend::present(appkit::PixelImage const& image, std::optional<PixelRect> damage)
{
    std::lock_guard lock(m_mutex);
    if (m_gone || image.width > 65535 || image.height > 65535)
        return;
    showPixels(image.pixels.data(), image.width, image.height,
        damage.value_or(PixelRect::fromXYWH(0, 0, image.width, image.height)), 0);
    m_conn.flush();
}

// Pixels in shared memory are read by the server straight from it: a request names only the rectangle. The
// server may read them after the painter drew the next frame into them; that frame's own present follows, so what
// the window shows in the end is right.
void X11WindowBackend::present(
    std::shared_ptr<appkit::SharedPixels const> const& pixels, std::optional<PixelRect> damage)
{
    std::lock_guard lock(m_mutex);
    if (m_gone || pixels->width() > 65535 || pixels->height() > 65535)
        return;
    if (pixels != m_shared)
        attachShared(pixels);
    showPixels(pixels->data(), pixels->width(), pixels->height(),
        damage.value_or(PixelRect::fromXYWH(0, 0, pixels->width(), pixels->height())), m_segment);
    m_conn.flush();
}

// Sends area of the pixels (rows of width words), through the shared memory segment when there is one; a window cut
// to its pixels takes in what they now draw before, and lets go of what they no longer draw after.
void X11WindowBackend::showPixels(
    std::uint32_t const* pixels, int width, int height, PixelRect area, xcb_shm_seg_t segment)
{
    if (m_shape.active())
        m_shape.beforePresent(pixels, static_cast<std::size_t>(width), width, height, area);
    if (segment) {
        xcb_shm_put_image(m_conn.xcb(), m_window, m_gc, static_cast<std::uint16_t>(width),
            static_cast<std::uint16_t>(height), static_cast<std::uint16_t>(area.x()),
            static_cast<std::uint16_t>(area.y()), static_cast<std::uint16_t>(area.width()),
            static_cast<std::uint16_t>(area.height()), static_cast<std::int16_t>(area.x()),
            static_cast<std::int16_t>(area.y()), m_depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment, 0);
    } else {
        putImage(pixels, width, area);
    }
    if (m_shape.active())
        m_shape.afterPresent();
}

// Lets the server map the pixels' shared memory file (MIT-SHM 1.2), read-only, in place of the previous pixels.
void X11WindowBackend::attachShared(std::shared_ptr<appkit::SharedPixels const> const& pixels)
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
void X11WindowBackend::putImage(std::uint32_t const* pixels, int width, PixelRect area)
{
    auto* c = m_conn.xcb();
    std::uint32_t const rowBytes = static_cast<std::uint32_t>(area.width()) * 4;
    std::uint32_t const maxBytes = xcb_get_maximum_request_length(c) * 4 - 64;
    int const rowsPerRequest = std::max<int>(1, static_cast<int>(maxBytes / rowBytes));
    bool const whole = area.x() == 0 && area.width() == width;
    std::vector<std::uint32_t> strip;
    for (int row = area.top(); row < area.bottom(); row += rowsPerRequest) {
        int rows = std::min(rowsPerRequest, area.bottom() - row);
        auto const* first = pixels + static_cast<std::size_t>(row) * width + area.x();
        if (!whole) {
            // Rows of a narrower rectangle are not contiguous in the image: pack them.
            strip.resize(static_cast<std::size_t>(rows) * area.width());
            for (int r = 0; r < rows; ++r)
                std::memcpy(&strip[static_cast<std::size_t>(r) * area.width()],
                    first + static_cast<std::size_t>(r) * width, rowBytes);
            first = strip.data();
        }
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, m_gc, static_cast<std::uint16_t>(area.width()),
            static_cast<std::uint16_t>(rows), static_cast<std::int16_t>(area.x()), static_cast<std::int16_t>(row), 0,
            m_depth, rowBytes * static_cast<std::uint32_t>(rows), reinterpret_cast<std::uint8_t const*>(first));
    }
}

bool X11WindowBackend::beginSystemDrag(Point pointer)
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

void X11WindowBackend::endSystemDrag()
{
    std::lock_guard lock(m_mutex);
    if (!m_gone && !m_overrideRedirect)
        cancelMoveWithPointer(m_conn, m_window);
}

bool X11WindowBackend::grabPointer(bool grab)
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

void X11WindowBackend::release(bool destroyWindow)
{
    // Under the lock of apply and present: one of them may be sending requests for the window on another thread.
    std::lock_guard lock(m_mutex);
    if (m_gone.exchange(true))
        return;
    {
        auto& w = ourWindows();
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

// Only our backends are ever given to the window system; each of them is an X11WindowBackend.
X11WindowBackend* backendOf(appkit::Window const& window) { return static_cast<X11WindowBackend*>(window.backend()); }

X11WindowBackend* backendOf(xcb_window_t window)
{
    auto entry = entryFor(window);
    auto owner = entry ? entry->owner.lock() : nullptr;
    return owner ? backendOf(*owner) : nullptr;
}

} // namespace inkvane::x11
