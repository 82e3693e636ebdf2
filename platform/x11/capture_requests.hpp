#pragma once

#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

// Small helpers the capture modules (window list, compositor) share over the process's X connection.
namespace inkvane::x11::capture {

// XCB replies are malloc'd; this frees them.
struct FreeDeleter {
    void operator()(void* p) const noexcept { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// Drops the error (if any) of a checked request whose outcome does not matter, so that it never reaches the
// connection's event handlers.
inline void ignore(xcb_connection_t* c, xcb_void_cookie_t cookie) { xcb_discard_reply(c, cookie.sequence); }

} // namespace inkvane::x11::capture
