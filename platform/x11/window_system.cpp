#include "platform/x11/window_system.hpp"

#include "platform/appkit/application.hpp"
#include "platform/appkit/screen.hpp"
#include "platform/appkit/window.hpp"
#include "platform/dispatch/run_loop.hpp"
#include "platform/system/system_info.hpp"
#include "platform/x11/connection.hpp"
#include "platform/x11/global_pointer.hpp"
#include "platform/x11/hotkeys.hpp"
#include "platform/x11/keyboard.hpp"
#include "platform/x11/tablet.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <unistd.h>

#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xcb_icccm.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>

// Sections: helpers; the per-window backend; the window system (stacking, pointer, cursor, global events);
// X event handling (window input, focus, structure); raw events go to the global pointer.

namespace inkvane::x11 {

using appkit::EventType;
using appkit::Point;
using appkit::ProjectedState;
using appkit::Rect;

namespace {

constexpr std::uint32_t kWindowEvents = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY
    | XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE
    | XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_KEY_PRESS
    | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_PROPERTY_CHANGE;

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

struct PixelGeometry {
    std::int16_t x, y;
    std::uint16_t width, height;
};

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

bool wmSupports(Connection& conn, char const* name)
{
    auto* c = conn.xcb();
    xcb_atom_t wanted = conn.atom(name);
    auto* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, conn.root(), conn.atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 4096), nullptr);
    bool found = false;
    if (r && r->format == 32) {
        auto const* atoms = static_cast<xcb_atom_t const*>(xcb_get_property_value(r));
        int n = xcb_get_property_value_length(r) / 4;
        found = std::find(atoms, atoms + n, wanted) != atoms + n;
    }
    free(r);
    return found;
}

void sendToRoot(Connection& conn, xcb_window_t window, xcb_atom_t type, std::array<std::uint32_t, 5> data)
{
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = window;
    e.type = type;
    std::memcpy(e.data.data32, data.data(), sizeof e.data.data32);
    xcb_send_event(conn.xcb(), 0, conn.root(),
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, reinterpret_cast<char const*>(&e));
}

// ---- the per-window backend ----

class Backend final : public appkit::WindowBackend {
public:
    Backend(Connection& conn, std::weak_ptr<appkit::Window> owner, ProjectedState const& state);
    ~Backend() override { destroy(); }

    std::int64_t nativeNumber() const override { return m_window; }
    void apply(ProjectedState const& state, unsigned changes) override;
    void focus() override;
    void present(appkit::PixelImage const& image, std::optional<PixelRect> damage) override;
    void present(std::shared_ptr<appkit::SharedPixels const> const& pixels, std::optional<PixelRect> damage) override;
    bool beginSystemDrag(Point pointer) override;
    void endSystemDrag() override;
    bool grabPointer(bool grab) override;
    bool alive() const override { return !m_gone; }
    void destroy() override { release(true); }
    // The server destroyed the window (another client did): only what is still ours is freed.
    void windowDestroyed() { release(false); }

private:
    void applyFrame(ProjectedState const& s, appkit::DisplaySpace const& space);
    void applyTitle(std::string const& title);
    void applyAlpha(double alpha);
    void applyStyle(ProjectedState const& s, appkit::DisplaySpace const& space);
    void applyInput(bool ignores);
    void applyHints(ProjectedState const& s);
    void applyCursor(appkit::CursorKind kind);
    void setProperty(char const* name, xcb_atom_t type, std::uint8_t format, std::uint32_t count, void const* data);
    void putImage(std::uint32_t const* pixels, int width, PixelRect area);
    void attachShared(std::shared_ptr<appkit::SharedPixels const> const& pixels);
    void release(bool destroyWindow);

    Connection& m_conn;
    xcb_window_t m_window = 0;
    std::uint8_t m_depth = 24;
    xcb_gcontext_t m_gc = 0;
    std::atomic<bool> m_gone{false};
    std::atomic<bool> m_mapped{false};
    std::mutex m_mutex; // one apply at a time (callers may be on any thread)
    // The painter's pixels last presented, and the server's view of them (0 when it has none).
    std::shared_ptr<appkit::SharedPixels const> m_shared;
    xcb_shm_seg_t m_segment = 0;
};

Backend::Backend(Connection& conn, std::weak_ptr<appkit::Window> owner, ProjectedState const& state)
    : m_conn(conn)
{
    auto* c = conn.xcb();
    m_window = xcb_generate_id(c);
    auto g = toPixels(appkit::DisplaySpace::current(), state.frame);
    std::uint8_t depth = XCB_COPY_FROM_PARENT;
    xcb_visualid_t visual = conn.screen()->root_visual;
    std::uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK;
    std::vector<std::uint32_t> values{0, 0, kWindowEvents};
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
        w.entries[m_window] = Entry{std::move(owner), g.height, false};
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
    std::lock_guard lock(m_mutex);
    if (m_gone)
        return;
    std::optional<appkit::DisplaySpace> space;
    if (changes & (appkit::changeStyle | appkit::changeFrame))
        space = appkit::DisplaySpace::current();
    if (changes & appkit::changeTitle)
        applyTitle(s.title);
    if (changes & appkit::changeAlpha)
        applyAlpha(s.alpha);
    // A window manager judges a new frame by the size hints it has then.
    if (changes & (appkit::changeStyle | appkit::changeFrame))
        applyStyle(s, *space);
    if (changes & appkit::changeFrame)
        applyFrame(s, *space);
    if (changes & appkit::changeInput)
        applyInput(s.ignoresMouseEvents);
    if (changes & (appkit::changeLevel | appkit::changeHints))
        applyHints(s);
    if (changes & appkit::changeCursor)
        applyCursor(s.cursor);
    if (changes & appkit::changeVisible) {
        if (s.visible)
            xcb_map_window(m_conn.xcb(), m_window);
        else
            xcb_unmap_window(m_conn.xcb(), m_window);
        m_mapped = s.visible;
    }
    m_conn.flush();
}

void Backend::applyFrame(ProjectedState const& s, appkit::DisplaySpace const& space)
{
    auto g = toPixels(space, s.frame);
    std::uint32_t values[] = {static_cast<std::uint32_t>(static_cast<std::int32_t>(g.x)),
        static_cast<std::uint32_t>(static_cast<std::int32_t>(g.y)), g.width, g.height};
    xcb_configure_window(m_conn.xcb(), m_window,
        XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    auto& w = windows();
    std::lock_guard lock(w.mutex);
    if (auto it = w.entries.find(m_window); it != w.entries.end())
        it->second.pixelHeight = g.height;
}

void Backend::applyTitle(std::string const& title)
{
    auto size = static_cast<std::uint32_t>(title.size());
    setProperty("_NET_WM_NAME", m_conn.atom("UTF8_STRING"), 8, size, title.data());
    setProperty("WM_NAME", m_conn.atom("UTF8_STRING"), 8, size, title.data());
}

void Backend::applyAlpha(double alpha)
{
    if (!(alpha < 1.0)) {
        xcb_delete_property(m_conn.xcb(), m_window, m_conn.atom("_NET_WM_WINDOW_OPACITY"));
        return;
    }
    double a = std::isnan(alpha) ? 0.0 : std::max(alpha, 0.0);
    auto value = static_cast<std::uint32_t>(std::llround(a * 0xFFFFFFFFu));
    setProperty("_NET_WM_WINDOW_OPACITY", XCB_ATOM_CARDINAL, 32, 1, &value);
}

void Backend::applyStyle(ProjectedState const& s, appkit::DisplaySpace const& space)
{
    // Motif hints: flags (decorations given), functions, decorations, input mode, status.
    std::uint32_t motif[5] = {2, 0, s.decorated ? 1u : 0u, 0, 0};
    setProperty("_MOTIF_WM_HINTS", m_conn.atom("_MOTIF_WM_HINTS"), 32, 5, motif);

    double const scale = space.scale;
    auto g = toPixels(space, s.frame);
    xcb_size_hints_t hints{};
    xcb_icccm_size_hints_set_position(&hints, 1, g.x, g.y);
    if (!s.resizable) {
        xcb_icccm_size_hints_set_min_size(&hints, g.width, g.height);
        xcb_icccm_size_hints_set_max_size(&hints, g.width, g.height);
    } else {
        double minW = s.minSize.width * scale, minH = s.minSize.height * scale;
        if (minW > 0 || minH > 0)
            xcb_icccm_size_hints_set_min_size(&hints, clampSize(minW), clampSize(minH));
        double maxW = s.maxSize.width * scale, maxH = s.maxSize.height * scale;
        if (maxW <= 65535 && maxH <= 65535)
            xcb_icccm_size_hints_set_max_size(&hints, clampSize(maxW), clampSize(maxH));
    }
    xcb_icccm_set_wm_normal_hints(m_conn.xcb(), m_window, &hints);
}

void Backend::applyInput(bool ignores)
{
    if (!m_conn.xfixes().present)
        return;
    auto* c = m_conn.xcb();
    if (!ignores) {
        xcb_xfixes_set_window_shape_region(c, m_window, XCB_SHAPE_SK_INPUT, 0, 0, XCB_NONE);
        return;
    }
    xcb_xfixes_region_t region = xcb_generate_id(c);
    xcb_xfixes_create_region(c, region, 0, nullptr);
    xcb_xfixes_set_window_shape_region(c, m_window, XCB_SHAPE_SK_INPUT, 0, 0, region);
    xcb_xfixes_destroy_region(c, region);
}

void Backend::applyHints(ProjectedState const& s)
{
    struct StateAtom {
        char const* name;
        bool on;
    };
    StateAtom const states[] = {{"_NET_WM_STATE_ABOVE", s.level > 0}, {"_NET_WM_STATE_SKIP_TASKBAR", s.skipTaskbar},
        {"_NET_WM_STATE_SKIP_PAGER", s.skipPager}, {"_NET_WM_STATE_STICKY", s.sticky}};
    // Before mapping the state is a property the window manager reads; afterwards a window manager owns it and
    // changes go to it as messages. With none running, the property stays ours.
    bool const managed = m_mapped && wmSupports(m_conn, "_NET_WM_STATE");
    std::vector<xcb_atom_t> on;
    for (auto const& st : states) {
        if (st.on)
            on.push_back(m_conn.atom(st.name));
        if (managed)
            sendToRoot(m_conn, m_window, m_conn.atom("_NET_WM_STATE"), {st.on ? 1u : 0u, m_conn.atom(st.name), 0, 1, 0});
    }
    if (!managed)
        setProperty("_NET_WM_STATE", XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(on.size()), on.data());
    xcb_atom_t type = m_conn.atom(s.utility ? "_NET_WM_WINDOW_TYPE_UTILITY" : "_NET_WM_WINDOW_TYPE_NORMAL");
    setProperty("_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, 32, 1, &type);
    xcb_icccm_wm_hints_t wmHints{};
    xcb_icccm_wm_hints_set_input(&wmHints, s.acceptsFocus && !s.utility);
    xcb_icccm_wm_hints_set_normal(&wmHints);
    xcb_icccm_set_wm_hints(m_conn.xcb(), m_window, &wmHints);
    // The level, published for the system window list (which reports a layer per window).
    auto level = static_cast<std::int32_t>(std::clamp<std::int64_t>(s.level, INT32_MIN, INT32_MAX));
    setProperty("_INKVANE_WINDOW_LEVEL", XCB_ATOM_INTEGER, 32, 1, &level);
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
}

void Backend::focus()
{
    std::lock_guard lock(m_mutex);
    if (m_gone || !m_mapped)
        return;
    if (wmSupports(m_conn, "_NET_ACTIVE_WINDOW"))
        sendToRoot(m_conn, m_window, m_conn.atom("_NET_ACTIVE_WINDOW"), {1, XCB_CURRENT_TIME, 0, 0, 0});
    else
        xcb_set_input_focus(m_conn.xcb(), XCB_INPUT_FOCUS_POINTER_ROOT, m_window, XCB_CURRENT_TIME);
    m_conn.flush();
}

void Backend::present(appkit::PixelImage const& image, std::optional<PixelRect> damage)
{
    std::lock_guard lock(m_mutex);
    if (m_gone || image.width > 65535 || image.height > 65535)
        return;
    putImage(image.pixels.data(), image.width, damage.value_or(PixelRect {0, 0, image.width, image.height}));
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
    PixelRect const area = damage.value_or(PixelRect {0, 0, pixels->width(), pixels->height()});
    if (m_segment) {
        xcb_shm_put_image(m_conn.xcb(), m_window, m_gc, static_cast<std::uint16_t>(pixels->width()),
            static_cast<std::uint16_t>(pixels->height()), static_cast<std::uint16_t>(area.x),
            static_cast<std::uint16_t>(area.y), static_cast<std::uint16_t>(area.width),
            static_cast<std::uint16_t>(area.height), static_cast<std::int16_t>(area.x),
            static_cast<std::int16_t>(area.y), m_depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, m_segment, 0);
    } else {
        putImage(pixels->data(), pixels->width(), area);
    }
    m_conn.flush();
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

bool Backend::beginSystemDrag(Point)
{
    std::lock_guard lock(m_mutex);
    if (m_gone || !wmSupports(m_conn, "_NET_WM_MOVERESIZE"))
        return false;
    auto* c = m_conn.xcb();
    auto* p = xcb_query_pointer_reply(c, xcb_query_pointer(c, m_conn.root()), nullptr);
    if (!p)
        return false;
    // The window manager takes over the pointer; our implicit grab from the press must end first.
    xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    sendToRoot(m_conn, m_window, m_conn.atom("_NET_WM_MOVERESIZE"),
        {static_cast<std::uint32_t>(p->root_x), static_cast<std::uint32_t>(p->root_y), 8, 1, 1});
    free(p);
    m_conn.flush();
    return true;
}

void Backend::endSystemDrag()
{
    std::lock_guard lock(m_mutex);
    if (m_gone)
        return;
    constexpr std::uint32_t kCancel = 11;
    sendToRoot(m_conn, m_window, m_conn.atom("_NET_WM_MOVERESIZE"), {0, 0, kCancel, 1, 1});
    m_conn.flush();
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
        std::lock_guard lock(w.mutex);
        w.entries.erase(m_window);
    }
    if (m_segment)
        xcb_shm_detach(m_conn.xcb(), m_segment);
    m_segment = 0;
    m_shared.reset();
    xcb_free_gc(m_conn.xcb(), m_gc);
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
        auto backend = std::make_unique<Backend>(m_conn, std::move(window), state);
        selectTabletEvents(m_conn, static_cast<xcb_window_t>(backend->nativeNumber()), m_tablets);
        return backend;
    }
    void restack(std::vector<appkit::WindowBackend*> const& bottomToTop) override;
    Point mouseLocation() override;
    bool primaryButtonDown() override;
    void setCursorHidden(bool hidden) override;
    bool startGlobalEvents() override
    {
        if (!selectRawEvents(true))
            return false;
        m_global.start();
        return true;
    }
    void stopGlobalEvents() override
    {
        selectRawEvents(false);
        m_global.stop();
    }

private:
    bool selectRawEvents(bool on);
    void handle(xcb_generic_event_t const& event);
    void handleButton(xcb_button_press_event_t const& e, bool press);
    void handleMotion(xcb_motion_notify_event_t const& e);
    void handleFocusOut();
    void handleKey(xcb_key_press_event_t const& e, bool press);
    void handleTablet(xcb_input_button_press_event_t const& e);
    void deliverLocal(xcb_window_t window, EventType type, int x, int y, double scroll, std::uint16_t state,
        xcb_timestamp_t time);

    Connection& m_conn;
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
};

System::System(Connection& conn)
    : m_conn(conn)
    , m_global(conn, isOurs)
{
    m_keyboard = std::make_unique<Keyboard>(conn.xcb());
    m_repeats.setDetectable(m_keyboard->detectableAutoRepeat());
    m_tablets = findPressureDevices(conn);
    conn.addEventHandler([this](xcb_generic_event_t const& e) { handle(e); });
}

void System::restack(std::vector<appkit::WindowBackend*> const& bottomToTop)
{
    // Raising each window in turn, bottom first, leaves them in this order above every other window; windows at
    // level 0 are instead chained above the lowest of them, so they do not jump over other programs' windows.
    auto* c = m_conn.xcb();
    xcb_window_t previous = XCB_NONE;
    for (auto* backend : bottomToTop) {
        if (!backend->alive())
            continue;
        auto window = static_cast<xcb_window_t>(backend->nativeNumber());
        if (previous == XCB_NONE) {
            previous = window;
            continue;
        }
        std::uint32_t values[] = {previous, XCB_STACK_MODE_ABOVE};
        xcb_configure_window(c, window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
        previous = window;
    }
    auto ordered = appkit::Application::shared().orderedWindows();
    if (!ordered.empty() && ordered.back()->level() > 0) {
        // The top band belongs above everything: raise the windows above level 0 in order.
        for (auto const& w : ordered) {
            if (w->level() > 0 && w->backend() && w->backend()->alive()) {
                std::uint32_t mode = XCB_STACK_MODE_ABOVE;
                xcb_configure_window(
                    c, static_cast<xcb_window_t>(w->windowNumber()), XCB_CONFIG_WINDOW_STACK_MODE, &mode);
            }
        }
    }
    m_conn.flush();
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
    switch (event.response_type & 0x7f) {
    case XCB_KEY_PRESS:
        handleKey(reinterpret_cast<xcb_key_press_event_t const&>(event), true);
        break;
    case XCB_KEY_RELEASE:
        handleKey(reinterpret_cast<xcb_key_press_event_t const&>(event), false);
        break;
    case XCB_LEAVE_NOTIFY: {
        // The pointer left the window itself (not for a child of it, and not because a grab began).
        auto const& e = reinterpret_cast<xcb_leave_notify_event_t const&>(event);
        if (e.detail != XCB_NOTIFY_DETAIL_INFERIOR && e.mode != XCB_NOTIFY_MODE_GRAB)
            deliverLocal(e.event, EventType::mouseExited, e.event_x, e.event_y, 0, e.state, e.time);
        break;
    }
    case XCB_BUTTON_PRESS:
        handleButton(reinterpret_cast<xcb_button_press_event_t const&>(event), true);
        break;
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
        if (e.count != 0)
            break;
        if (auto entry = entryFor(e.window)) {
            if (auto owner = entry->owner.lock())
                owner->presentAgain();
        }
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        auto const& e = reinterpret_cast<xcb_destroy_notify_event_t const&>(event);
        // Destroyed by someone else: the model stays, its projection goes inert.
        if (auto entry = entryFor(e.window)) {
            if (auto owner = entry->owner.lock()) {
                // Every backend of this window system is a Backend.
                if (auto* backend = static_cast<Backend*>(owner->backend()))
                    backend->windowDestroyed();
                owner->handleBackendGone();
            }
        }
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        auto const& e = reinterpret_cast<xcb_configure_notify_event_t const&>(event);
        // Only a window manager's synthetic notice carries a position in root coordinates; our own moves are
        // already in the model.
        if (!(event.response_type & 0x80))
            break;
        if (auto entry = entryFor(e.window)) {
            auto owner = entry->owner.lock();
            if (!owner)
                break;
            auto const space = appkit::DisplaySpace::current();
            Rect now = space.toBottomLeft({e.x, e.y, e.width, e.height});
            auto current = toPixels(space, owner->frame());
            if (current.x != e.x || current.y != e.y || current.width != e.width || current.height != e.height)
                owner->handleExternalFrame(now);
        }
        break;
    }
    case XCB_CLIENT_MESSAGE: {
        auto const& e = reinterpret_cast<xcb_client_message_event_t const&>(event);
        if (e.type == m_conn.atom("WM_PROTOCOLS") && e.data.data32[0] == m_conn.atom("WM_DELETE_WINDOW")) {
            if (auto entry = entryFor(e.window)) {
                if (auto owner = entry->owner.lock())
                    owner->close();
            }
        }
        break;
    }
    default:
        break;
    }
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
    if (!isOurs(focus))
        appkit::Application::shared().resignActive();
}

} // namespace

appkit::WindowSystem& windowSystem()
{
    static System& instance = *new System(*Connection::shared());
    return instance;
}

} // namespace inkvane::x11
