#include "platform/x11/connection.hpp"

#include "platform/dispatch/id_list.hpp"
#include "platform/dispatch/run_loop.hpp"
#include "platform/system/exit_tasks.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include <xcb/randr.h>
#include <xcb/shape.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

namespace inkvane::x11 {

namespace {

std::atomic<bool> g_forceHeadless {false};

struct Registry {
    std::mutex mutex;
    std::map<std::string, xcb_atom_t, std::less<>> atoms;
    // An event takes the list of handlers without copying each.
    dispatch::IdList<Connection::EventHandler> handlers;
};

Registry& registry()
{
    static Registry& instance = *new Registry;
    return instance;
}

bool debugX11()
{
    static bool const on = std::getenv("INKVANE_DEBUG_X11") != nullptr;
    return on;
}

// Why XCB shut a connection down, from xcb_connection_has_error.
char const* connectionErrorText(int error)
{
    switch (error) {
    case XCB_CONN_ERROR: return "the server closed the connection or the socket failed";
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED: return "an extension the program needs is not supported";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT: return "out of memory";
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED: return "a request was longer than the server accepts";
    case XCB_CONN_CLOSED_PARSE_ERR: return "the display name could not be parsed";
    case XCB_CONN_CLOSED_INVALID_SCREEN: return "the screen does not exist";
    case XCB_CONN_CLOSED_FDPASSING_FAILED: return "passing a file descriptor failed";
    default: return "unknown connection error";
    }
}

ExtensionInfo extensionInfo(xcb_connection_t* c, xcb_extension_t* ext)
{
    auto const* data = xcb_get_extension_data(c, ext);
    if (!data || !data->present)
        return {};
    return {true, data->major_opcode, data->first_event, data->first_error};
}

} // namespace

Connection* Connection::shared()
{
    // Leaked on purpose: the connection lives as long as the process, and other threads may still use it at exit.
    static Connection* instance = []() -> Connection* {
        if (g_forceHeadless.load())
            return nullptr;
        char const* display = std::getenv("DISPLAY");
        if (!display || !*display)
            return nullptr;
        auto* c = new Connection;
        if (!c->open()) {
            delete c;
            return nullptr;
        }
        return c;
    }();
    return instance;
}

void Connection::forceHeadless() { g_forceHeadless.store(true); }

bool Connection::open()
{
    char const* display = std::getenv("DISPLAY");
    m_displayName = display ? display : "";
    m_xcb = xcb_connect(nullptr, &m_screenNumber);
    if (xcb_connection_has_error(m_xcb)) {
        xcb_disconnect(m_xcb);
        m_xcb = nullptr;
        return false;
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(m_xcb));
    for (int i = 0; i < m_screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    m_screen = it.data;
    queryExtensions();
    findArgbVisual();
    dispatch::addPollSource({.fd = xcb_get_file_descriptor(m_xcb),
        .read = [this] { dispatchPending(); },
        .drain = [this] { return dispatchQueued(); },
        .flush = [this] { flush(); }});
    return true;
}

void Connection::queryExtensions()
{
    xcb_prefetch_extension_data(m_xcb, &xcb_randr_id);
    xcb_prefetch_extension_data(m_xcb, &xcb_input_id);
    xcb_prefetch_extension_data(m_xcb, &xcb_xfixes_id);
    xcb_prefetch_extension_data(m_xcb, &xcb_shape_id);
    xcb_prefetch_extension_data(m_xcb, &xcb_test_id);
    m_randr = extensionInfo(m_xcb, &xcb_randr_id);
    m_xinput = extensionInfo(m_xcb, &xcb_input_id);
    m_xfixes = extensionInfo(m_xcb, &xcb_xfixes_id);
    m_shape = extensionInfo(m_xcb, &xcb_shape_id);
    m_xtest = extensionInfo(m_xcb, &xcb_test_id);
    if (m_xfixes.present) {
        // XFixes answers nothing until the client announces its version.
        free(xcb_xfixes_query_version_reply(m_xcb, xcb_xfixes_query_version(m_xcb, 5, 0), nullptr));
    }
    if (m_randr.present)
        free(xcb_randr_query_version_reply(m_xcb, xcb_randr_query_version(m_xcb, 1, 5), nullptr));
    if (m_xinput.present)
        free(xcb_input_xi_query_version_reply(m_xcb, xcb_input_xi_query_version(m_xcb, 2, 2), nullptr));
}

void Connection::findArgbVisual()
{
    for (auto d = xcb_screen_allowed_depths_iterator(m_screen); d.rem; xcb_depth_next(&d)) {
        if (d.data->depth != 32)
            continue;
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) {
                m_argbVisual = v.data->visual_id;
                break;
            }
        }
        if (m_argbVisual)
            break;
    }
    if (!m_argbVisual)
        return;
    m_argbColormap = xcb_generate_id(m_xcb);
    xcb_create_colormap(m_xcb, XCB_COLORMAP_ALLOC_NONE, m_argbColormap, root(), m_argbVisual);
}

xcb_atom_t Connection::atom(std::string_view name)
{
    auto& r = registry();
    {
        std::lock_guard lock(r.mutex);
        if (auto it = r.atoms.find(name); it != r.atoms.end())
            return it->second;
    }
    auto* c = xcbFromAnyThread();
    auto* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    std::lock_guard lock(r.mutex);
    r.atoms.emplace(std::string(name), result);
    return result;
}

std::uint64_t Connection::addEventHandler(EventHandler handler)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.handlers.add(std::move(handler));
}

void Connection::removeEventHandler(std::uint64_t id)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.handlers.remove(id);
}

int Connection::check(xcb_void_cookie_t cookie)
{
    xcb_generic_error_t* error = xcb_request_check(xcbFromAnyThread(), cookie);
    if (!error)
        return 0;
    int code = error->error_code;
    free(error);
    return code;
}

void Connection::flush() { xcb_flush(m_xcb); }

void Connection::selectRootEvents(std::uint32_t events)
{
    std::uint32_t const all = m_rootEvents.fetch_or(events) | events;
    xcb_change_window_attributes(m_xcb, root(), XCB_CW_EVENT_MASK, &all);
    flush();
}

void Connection::sync()
{
    auto* c = xcbFromAnyThread();
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void Connection::dispatchPending()
{
    dispatchQueued();
    // Reads once: the run loop calls this when the socket is readable, and what a read leaves keeps it readable.
    if (xcb_generic_event_t* event = xcb_poll_for_event(m_xcb)) {
        deliver(event);
        dispatchQueued();
    }
    exitIfBroken();
}

bool Connection::dispatchQueued()
{
    bool any = false;
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(m_xcb)) {
        deliver(event);
        any = true;
    }
    exitIfBroken();
    return any;
}

void Connection::deliver(xcb_generic_event_t* raw)
{
    std::unique_ptr<xcb_generic_event_t, decltype(&free)> event(raw, &free);
    if (event->response_type == 0 && debugX11()) {
        auto const* e = reinterpret_cast<xcb_generic_error_t const*>(raw);
        std::fprintf(stderr, "x11: error %d on request %d.%d (resource 0x%x)\n", e->error_code, e->major_code,
            e->minor_code, e->resource_id);
    }
    std::shared_ptr<std::vector<EventHandler> const> handlers;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        handlers = r.handlers.list();
    }
    // Each handler on its own: one that throws must not keep the event from the others (a hotkey press among them).
    for (auto const& h : *handlers)
        dispatch::runReporting([&] { h(*event); }, "an X event handler");
}

void Connection::exitIfBroken()
{
    // A connection XCB has shut down stays readable forever and yields no more events: without this the run loop
    // would spin. Like other X clients, the program cannot go on without its server.
    if (int const error = xcb_connection_has_error(m_xcb)) {
        system::runExitTasks();
        std::fflush(stdout);
        std::fprintf(stderr, "Lost the connection to the X server \"%s\": %s\n", m_displayName.c_str(),
            connectionErrorText(error));
        std::fflush(stderr);
        _exit(1);
    }
}

} // namespace inkvane::x11
