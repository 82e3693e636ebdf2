#include "platform/x11/global_pointer.hpp"

#include "platform/appkit/application.hpp"
#include "platform/appkit/screen.hpp"
#include "platform/appkit/window.hpp"
#include "platform/dispatch/run_loop.hpp"
#include "platform/system/diagnostics.hpp"
#include "platform/system/system_info.hpp"

#include <algorithm>
#include <chrono>
#include <span>
#include <sstream>
#include <string_view>

#include <xcb/xinput.h>

namespace inkvane::x11 {

using appkit::EventType;

namespace {

// How long a held event that lies over one of our windows waits for its core event: a window manager that grabbed
// the button passes it on when it is done with the click, which on a busy machine takes a while. Only when another
// program's window lies over ours does the wait run out (or the next pointer event end it sooner).
constexpr auto kTwinWait = std::chrono::seconds(1);

// How far inside one of our windows a motion must lie, by the running position, to wait for its core event without a
// round trip. A relative device's raw values leave out the pointer's acceleration, so the running position can be
// off by that much between two core events.
constexpr double kWellInside = 64;

// The pointer topic of the diagnostics: how each raw event was decided.
bool tracing()
{
    static bool const on = system::diagnosticsOn("pointer");
    return on;
}

template <typename... Parts> void trace(Parts const&... parts)
{
    if (!tracing())
        return;
    std::ostringstream line;
    (line << ... << parts);
    system::diagnose("pointer", line.str());
}

double valueOf(xcb_input_fp3232_t v)
{
    return static_cast<double>(v.integral) + static_cast<double>(v.frac) / 4294967296.0;
}

// The core event that a raw event of this kind turns into when it goes to a window.
bool isTwin(int rawKind, std::uint32_t rawDetail, std::uint8_t coreType, std::uint32_t coreDetail)
{
    switch (rawKind) {
    case XCB_INPUT_RAW_MOTION: return coreType == XCB_MOTION_NOTIFY;
    case XCB_INPUT_RAW_BUTTON_PRESS: return coreType == XCB_BUTTON_PRESS && coreDetail == rawDetail;
    case XCB_INPUT_RAW_BUTTON_RELEASE: return coreType == XCB_BUTTON_RELEASE && coreDetail == rawDetail;
    default: return false;
    }
}

} // namespace

GlobalPointer::GlobalPointer(
    Connection& conn, std::function<bool(xcb_window_t)> ours, std::function<void()> pressedElsewhere)
    : m_conn(conn)
    , m_ours(std::move(ours))
    , m_pressedElsewhere(std::move(pressedElsewhere))
{
}

// Where the pointer is, with the sequence number of the query; the root's size comes along, as absolute devices'
// values are scaled to it.
std::pair<Reply<xcb_query_pointer_reply_t>, std::uint32_t> GlobalPointer::queryPointer()
{
    auto* c = m_conn.xcb();
    auto pointerCookie = xcb_query_pointer(c, m_conn.root());
    auto geometryCookie = xcb_get_geometry(c, m_conn.root());
    Reply<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(c, pointerCookie, nullptr));
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    if (geometry) {
        m_rootWidth = std::max<int>(geometry->width, 1);
        m_rootHeight = std::max<int>(geometry->height, 1);
    }
    return {std::move(pointer), pointerCookie.sequence};
}

void GlobalPointer::start()
{
    {
        std::lock_guard lock(m_wanted.mutex);
        m_wanted.running = true;
        ++m_wanted.starts;
    }
    wantedStateChanged();
}

void GlobalPointer::stop()
{
    {
        std::lock_guard lock(m_wanted.mutex);
        m_wanted.running = false;
    }
    wantedStateChanged();
}

void GlobalPointer::wantedStateChanged()
{
    if (dispatch::isMainThread()) {
        takeWantedState();
        return;
    }
    m_wantedChangedElsewhere.store(true);
    dispatch::mainAsync([this] { takeWantedState(); });
}

// A state handed over from another thread may be out of date when it is taken: the last one asked for counts.
void GlobalPointer::takeWantedState()
{
    m_wantedChangedElsewhere.store(false);
    bool running;
    std::uint64_t starts;
    {
        std::lock_guard lock(m_wanted.mutex);
        running = m_wanted.running;
        starts = m_wanted.starts;
    }
    if (running && starts != m_startsTaken) {
        m_startsTaken = starts;
        begin();
    } else if (!running && m_running) {
        end();
    }
}

void GlobalPointer::begin()
{
    auto const [pointer, query] = queryPointer();
    if (pointer) {
        m_x = pointer->root_x;
        m_y = pointer->root_y;
        m_leftHeld = (pointer->mask & XCB_BUTTON_MASK_1) != 0;
        m_rightHeld = (pointer->mask & XCB_BUTTON_MASK_3) != 0;
    }
    m_devices.clear();
    m_anchor.reset();
    m_held.reset();
    m_lastWentToUs = false;
    m_running = true;
}

void GlobalPointer::end()
{
    m_running = false;
    m_held.reset();
    m_anchor.reset();
}

void GlobalPointer::observe(xcb_generic_event_t const& event)
{
    if (m_wantedChangedElsewhere.load(std::memory_order_relaxed))
        takeWantedState();
    if (!m_running)
        return;
    if (m_held)
        settle(event);
    switch (event.response_type & 0x7f) {
    case XCB_MOTION_NOTIFY:
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY: {
        // The five share their layout up to the root position.
        auto const& e = reinterpret_cast<xcb_button_press_event_t const&>(event);
        if (m_ours(e.event))
            takeCorePosition(event.full_sequence, e.root_x, e.root_y);
        break;
    }
    case XCB_GE_GENERIC: {
        auto const& ge = reinterpret_cast<xcb_ge_generic_event_t const&>(event);
        if (m_conn.xinput().present && ge.extension == m_conn.xinput().majorOpcode
            && (ge.event_type == XCB_INPUT_RAW_MOTION || ge.event_type == XCB_INPUT_RAW_BUTTON_PRESS
                || ge.event_type == XCB_INPUT_RAW_BUTTON_RELEASE))
            handleRaw(ge);
        break;
    }
    default: break;
    }
}

// A core event of ours says exactly where the pointer was; a query taken after it still holds from its own place in
// the stream on.
void GlobalPointer::takeCorePosition(std::uint32_t sequence, int rootX, int rootY)
{
    m_x = rootX;
    m_y = rootY;
    if (m_anchor && sequenceAtOrAfter(sequence, m_anchor->sequence))
        m_anchor.reset();
}

void GlobalPointer::settle(xcb_generic_event_t const& next)
{
    Held const& held = *m_held;
    std::uint8_t const type = next.response_type & 0x7f;
    switch (type) {
    case XCB_MOTION_NOTIFY:
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
        // The three share their layout up to the fields read here. Their time may be a millisecond past the raw
        // event's: the order tells, as every raw event comes before its core event.
        auto const& e = reinterpret_cast<xcb_button_press_event_t const&>(next);
        if (m_ours(e.event) && isTwin(held.kind, held.detail, type, e.detail)) {
            trace("local: core event ", int(type), " follows");
            m_held.reset(); // it went to our window: the local event reports it
            m_lastWentToUs = true;
        } else {
            trace("global: core event ", int(type), " follows");
            sendHeld();
        }
        break;
    }
    case XCB_GE_GENERIC: {
        // The next raw event: the server is done with the held one, which had no core event of ours.
        auto const& ge = reinterpret_cast<xcb_ge_generic_event_t const&>(next);
        if (ge.extension == m_conn.xinput().majorOpcode
            && (ge.event_type == XCB_INPUT_RAW_MOTION || ge.event_type == XCB_INPUT_RAW_BUTTON_PRESS
                || ge.event_type == XCB_INPUT_RAW_BUTTON_RELEASE)) {
            trace("global: raw event follows");
            sendHeld();
        }
        break;
    }
    default:
        // Crossing, focus and window changes (a window manager's, before it passes a click on) and keys come between
        // an event and its core event.
        break;
    }
}

void GlobalPointer::handleRaw(xcb_ge_generic_event_t const& ge)
{
    auto const& raw = reinterpret_cast<xcb_input_raw_button_press_event_t const&>(ge);
    std::optional<EventType> type;
    double scroll = 0;
    switch (raw.event_type) {
    case XCB_INPUT_RAW_MOTION:
        if (!moveBy(ge))
            return; // scroll values only: no pointer motion
        type = m_leftHeld ? EventType::leftMouseDragged
            : m_rightHeld ? EventType::rightMouseDragged
                          : EventType::mouseMoved;
        break;
    case XCB_INPUT_RAW_BUTTON_PRESS:
    case XCB_INPUT_RAW_BUTTON_RELEASE: {
        bool const press = raw.event_type == XCB_INPUT_RAW_BUTTON_PRESS;
        if (raw.detail == 1) {
            m_leftHeld = press;
            type = press ? EventType::leftMouseDown : EventType::leftMouseUp;
        } else if (raw.detail == 3) {
            m_rightHeld = press;
            type = press ? EventType::rightMouseDown : EventType::rightMouseUp;
        } else if (press && raw.detail >= 4 && raw.detail <= 7) {
            type = EventType::scrollWheel;
            scroll = raw.detail == 4 ? 1.0 : raw.detail == 5 ? -1.0 : 0.0;
        }
        break;
    }
    default: break;
    }
    if (!type)
        return;
    m_held = Held {raw.event_type, raw.detail, raw.full_sequence, m_x, m_y, std::nullopt, *type, scroll, std::nullopt};
    trace("held: raw ", raw.event_type, " detail ", raw.detail, " sequence ", raw.full_sequence, " at ", m_x, ",", m_y);
    scheduleFlush();
}

// Moves the running position by a raw motion; false when the motion has no x or y value.
bool GlobalPointer::moveBy(xcb_ge_generic_event_t const& ge)
{
    auto const& raw = reinterpret_cast<xcb_input_raw_button_press_event_t const&>(ge);
    std::span<std::uint32_t const> mask(xcb_input_raw_button_press_valuator_mask(&raw),
        static_cast<std::size_t>(xcb_input_raw_button_press_valuator_mask_length(&raw)));
    std::span<xcb_input_fp3232_t const> values(xcb_input_raw_button_press_axisvalues(&raw),
        static_cast<std::size_t>(xcb_input_raw_button_press_axisvalues_length(&raw)));
    if (mask.empty() || !(mask[0] & 3u) || values.empty())
        return false;
    if (m_anchor && sequenceAtOrAfter(raw.full_sequence, m_anchor->sequence)) {
        m_x = m_anchor->x;
        m_y = m_anchor->y;
        m_anchor.reset();
    }
    Device const& d = device(raw.sourceid);
    // Values come in the order of the set bits; x and y are axes 0 and 1.
    std::size_t next = 0;
    auto place = [&](int bit, Axis const& axis, double& position, int extent) {
        if (!(mask[0] & (1u << bit)) || next >= values.size())
            return;
        double const v = valueOf(values[next++]);
        if (d.rootPixels || (axis.absolute && !(axis.max > axis.min)))
            position = v;
        else if (axis.absolute)
            position = (v - axis.min) * extent / (axis.max - axis.min + 1);
        else
            position += v;
        position = std::clamp(position, 0.0, static_cast<double>(extent - 1));
    };
    place(0, d.x, m_x, m_rootWidth);
    place(1, d.y, m_y, m_rootHeight);
    return true;
}

GlobalPointer::Device const& GlobalPointer::device(std::uint16_t id)
{
    if (auto it = m_devices.find(id); it != m_devices.end())
        return it->second;
    Device d;
    auto* c = m_conn.xcb();
    Reply<xcb_input_xi_query_device_reply_t> reply(
        xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, id), nullptr));
    if (reply) {
        for (auto it = xcb_input_xi_query_device_infos_iterator(reply.get()); it.rem;
             xcb_input_xi_device_info_next(&it)) {
            std::string_view const name(
                xcb_input_xi_device_info_name(it.data), xcb_input_xi_device_info_name_length(it.data));
            d.rootPixels = name.find("XTEST") != std::string_view::npos;
            for (auto ci = xcb_input_xi_device_info_classes_iterator(it.data); ci.rem;
                 xcb_input_device_class_next(&ci)) {
                if (ci.data->type != XCB_INPUT_DEVICE_CLASS_TYPE_VALUATOR)
                    continue;
                auto const* v = reinterpret_cast<xcb_input_valuator_class_t const*>(ci.data);
                if (v->number > 1)
                    continue;
                Axis& axis = v->number == 0 ? d.x : d.y;
                axis = {v->mode == XCB_INPUT_VALUATOR_MODE_ABSOLUTE, valueOf(v->min), valueOf(v->max)};
            }
        }
    }
    return m_devices.emplace(id, d).first->second;
}

void GlobalPointer::scheduleFlush()
{
    if (m_flushPosted)
        return;
    m_flushPosted = true;
    dispatch::mainAsync([this] {
        m_flushPosted = false;
        flush();
    });
}

// At the end of the events read so far: a round trip brings in all the server sent before it (the held event's core
// event, if it went to one of our windows), and the pointer's place at that point.
void GlobalPointer::flush()
{
    if (!m_running || !m_held)
        return;
    if (m_held->kind == XCB_INPUT_RAW_MOTION && m_lastWentToUs && overInputWindow(placeOf(*m_held), kWellInside)) {
        trace("held: moving on over our window, waits for its core event");
        awaitCoreEvent();
        return;
    }
    auto const [pointer, query] = queryPointer();
    if (pointer && pointer->same_screen)
        m_anchor = Anchor {query, double(pointer->root_x), double(pointer->root_y)};
    m_conn.dispatchQueued();
    // Unless an event made after the query has taken its place, the query tells where the events read so far left
    // the pointer, whatever their devices' values said.
    bool const anchored = m_anchor && m_anchor->sequence == query;
    if (anchored) {
        m_x = m_anchor->x;
        m_y = m_anchor->y;
        m_anchor.reset();
    }
    if (!m_held)
        return;
    trace("flush: query ", query, " at ", m_x, ",", m_y, anchored ? " (anchored)" : "", ", held sequence ",
        m_held->sequence);
    if (sequenceAtOrAfter(m_held->sequence, query)) {
        scheduleFlush(); // it came after the query: its core event may still be on its way
        return;
    }
    if (anchored) {
        // It is the last event before the query.
        m_held->rootX = m_x;
        m_held->rootY = m_y;
        m_held->place.reset();
    }
    if (!overInputWindow(placeOf(*m_held))) {
        trace("global: nothing follows");
        sendHeld();
        return;
    }
    // Over one of our windows, a window manager that grabbed the button passes the core event on when it is done
    // with it; should it never come, another program's window lay over ours.
    awaitCoreEvent();
}

// One timer serves every wait, so that a stroke's moves, each waiting a moment for its core event, do not each leave
// a wake-up a second later.
void GlobalPointer::awaitCoreEvent()
{
    if (!m_held->waitingSince)
        m_held->waitingSince = std::chrono::steady_clock::now();
    if (m_waitTimerSet)
        return;
    m_waitTimerSet = true;
    dispatch::mainAfter(kTwinWait, [this] { endWaitsThatRanOut(); });
}

void GlobalPointer::endWaitsThatRanOut()
{
    m_waitTimerSet = false;
    if (!m_held || !m_held->waitingSince)
        return;
    auto const due = *m_held->waitingSince + kTwinWait;
    if (auto const now = std::chrono::steady_clock::now(); now < due) {
        m_waitTimerSet = true;
        dispatch::mainAfter(due - now, [this] { endWaitsThatRanOut(); });
        return;
    }
    trace("global: no core event came");
    sendHeld();
}

appkit::Point GlobalPointer::placeOf(Held& held)
{
    if (!held.place)
        held.place = appkit::DisplaySpace::cached().pointToBottomLeft(held.rootX, held.rootY);
    return *held.place;
}

bool GlobalPointer::overInputWindow(appkit::Point p, double margin) const
{
    appkit::Application::shared().orderedWindows(m_windows);
    bool const over = std::any_of(m_windows.begin(), m_windows.end(), [&](auto const& w) {
        appkit::Rect const f = w->frame();
        appkit::Rect const inner {f.x + margin, f.y + margin, f.width - 2 * margin, f.height - 2 * margin};
        return !w->ignoresMouseEvents() && inner.contains(p) && w->backend() && w->backend()->alive();
    });
    m_windows.clear();
    return over;
}

void GlobalPointer::sendHeld()
{
    Held held = *m_held;
    m_held.reset();
    m_lastWentToUs = false;
    appkit::Event e;
    e.type = held.type;
    e.locationInWindow = placeOf(held);
    e.timestamp = system::uptime();
    e.scrollingDeltaY = held.scroll;
    e.clickCount = e.type == EventType::mouseMoved ? 0 : 1;
    appkit::Application::shared().dispatchGlobalEvent(e);
    if ((e.type == EventType::leftMouseDown || e.type == EventType::rightMouseDown) && m_pressedElsewhere)
        m_pressedElsewhere();
}

} // namespace inkvane::x11
