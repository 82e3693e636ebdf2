#include "platform/x11/single_instance.hpp"

#include "platform/x11/connection.hpp"

#include <cctype>
#include <string>

namespace inkvane::x11 {

namespace {

xcb_window_t g_owner = XCB_WINDOW_NONE;

// Nobody can read anything from this selection: a request for it is refused at once rather than left unanswered.
void refuseConversions(xcb_generic_event_t const& event)
{
    if ((event.response_type & 0x7F) != XCB_SELECTION_REQUEST)
        return;
    auto const& request = reinterpret_cast<xcb_selection_request_event_t const&>(event);
    if (request.owner != g_owner)
        return;
    xcb_selection_notify_event_t refusal {};
    refusal.response_type = XCB_SELECTION_NOTIFY;
    refusal.time = request.time;
    refusal.requestor = request.requestor;
    refusal.selection = request.selection;
    refusal.target = request.target;
    refusal.property = XCB_ATOM_NONE;
    Connection* connection = Connection::shared();
    xcb_send_event(
        connection->xcb(), 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<char const*>(&refusal));
    connection->flush();
}

} // namespace

InstanceClaim claimDisplay(std::string_view program)
{
    Connection* connection = Connection::shared();
    if (!connection)
        return InstanceClaim::noDisplay;
    if (g_owner != XCB_WINDOW_NONE)
        return InstanceClaim::claimed;
    std::string name = "_";
    for (char c : program)
        name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    name += "_S" + std::to_string(connection->screenNumber());
    xcb_atom_t const selection = connection->atom(name);
    xcb_connection_t* x = connection->xcb();

    xcb_window_t const owner = xcb_generate_id(x);
    xcb_create_window(x, XCB_COPY_FROM_PARENT, owner, connection->root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, 0, nullptr);
    // Looked up and taken under a server grab, so that of two instances started at once only one takes it.
    xcb_grab_server(x);
    Reply<xcb_get_selection_owner_reply_t> current(
        xcb_get_selection_owner_reply(x, xcb_get_selection_owner(x, selection), nullptr));
    bool const taken = !current || current->owner != XCB_WINDOW_NONE;
    if (!taken)
        xcb_set_selection_owner(x, owner, selection, XCB_CURRENT_TIME);
    xcb_ungrab_server(x);
    if (taken) {
        xcb_destroy_window(x, owner);
        connection->flush();
        return InstanceClaim::taken;
    }
    Reply<xcb_get_selection_owner_reply_t> now(
        xcb_get_selection_owner_reply(x, xcb_get_selection_owner(x, selection), nullptr));
    if (!now || now->owner != owner)
        return InstanceClaim::taken;
    g_owner = owner;
    connection->addEventHandler(refuseConversions);
    return InstanceClaim::claimed;
}

} // namespace inkvane::x11
