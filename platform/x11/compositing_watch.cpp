#include "platform/x11/compositing_watch.hpp"

#include <string>

#include <xcb/xfixes.h>

namespace inkvane::x11 {

CompositingWatch::CompositingWatch(Connection& conn)
    : m_conn(conn)
    , m_selection(conn.atom("_NET_WM_CM_S" + std::to_string(conn.screenNumber())))
{
    auto* c = conn.xcb();
    // Watched before it is read, so that no change falls between the two.
    if (conn.xfixes().present) {
        xcb_xfixes_select_selection_input(c, conn.root(), m_selection,
            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    }
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_selection), nullptr));
    m_composited = owner && owner->owner != XCB_WINDOW_NONE;
}

bool CompositingWatch::handle(xcb_generic_event_t const& event)
{
    auto const& xfixes = m_conn.xfixes();
    if (!xfixes.present || (event.response_type & 0x7f) != xfixes.firstEvent + XCB_XFIXES_SELECTION_NOTIFY)
        return false;
    auto const& e = reinterpret_cast<xcb_xfixes_selection_notify_event_t const&>(event);
    if (e.selection != m_selection)
        return false;
    bool const composited = e.subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && e.owner != XCB_WINDOW_NONE;
    return m_composited.exchange(composited) != composited;
}

} // namespace inkvane::x11
