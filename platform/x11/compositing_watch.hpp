#pragma once

#include "platform/x11/connection.hpp"

#include <atomic>

#include <xcb/xcb.h>

namespace inkvane::x11 {

// Whether a compositing manager blends the windows of the connection's screen: one owns the selection
// _NET_WM_CM_S<screen> while it runs. Followed through XFixes' notices of the selection's owner; without XFixes, as
// it was at the start.
class CompositingWatch {
public:
    explicit CompositingWatch(Connection& conn);

    // Thread-safe.
    bool composited() const { return m_composited; }
    // Takes a notice about the selection's owner; true when composited() changed. Main thread.
    bool handle(xcb_generic_event_t const& event);

private:
    Connection& m_conn;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    std::atomic<bool> m_composited {false};
};

} // namespace inkvane::x11
