#include "platform/x11/display_watch.hpp"

#include "platform/x11/connection.hpp"

#include <mutex>

#include <xcb/randr.h>

namespace inkvane::x11 {

std::uint64_t watchDisplayChanges(std::function<void()> onChange)
{
    Connection* connection = Connection::shared();
    if (!connection)
        return 0;
    static std::once_flag selected;
    std::call_once(selected, [connection] {
        auto* c = connection->xcbFromAnyThread();
        if (connection->randr().present) {
            uint16_t const mask = XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE
                | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE | XCB_RANDR_NOTIFY_MASK_RESOURCE_CHANGE;
            xcb_randr_select_input(c, connection->root(), mask);
        }
        connection->selectRootEvents(XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
    });
    bool const randr = connection->randr().present;
    uint8_t const firstEvent = connection->randr().firstEvent;
    xcb_window_t const root = connection->root();
    return connection->addEventHandler([=, onChange = std::move(onChange)](xcb_generic_event_t const& e) {
        uint8_t const type = e.response_type & 0x7F;
        bool changed
            = randr && (type == firstEvent + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == firstEvent + XCB_RANDR_NOTIFY);
        if (type == XCB_CONFIGURE_NOTIFY)
            changed = reinterpret_cast<xcb_configure_notify_event_t const&>(e).window == root;
        if (type == XCB_PROPERTY_NOTIFY) {
            auto const& p = reinterpret_cast<xcb_property_notify_event_t const&>(e);
            changed = p.window == root && p.atom == XCB_ATOM_RESOURCE_MANAGER;
        }
        if (changed)
            onChange();
    });
}

void unwatchDisplayChanges(std::uint64_t id)
{
    if (Connection* connection = Connection::shared(); connection && id != 0)
        connection->removeEventHandler(id);
}

} // namespace inkvane::x11
