#include "platform/x11/display_watch.hpp"

#include "platform/x11/connection.hpp"

#include <mutex>

#include <xcb/randr.h>

namespace inkvane::x11 {

std::uint64_t watchDisplayChanges(std::function<void()> onChange)
{
    Connection* connection = Connection::shared();
    if (!connection || !connection->randr().present)
        return 0;
    static std::once_flag selected;
    std::call_once(selected, [connection] {
        uint16_t const mask = XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE
            | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE | XCB_RANDR_NOTIFY_MASK_RESOURCE_CHANGE;
        xcb_randr_select_input(connection->xcb(), connection->root(), mask);
        connection->flush();
    });
    uint8_t const firstEvent = connection->randr().firstEvent;
    return connection->addEventHandler([firstEvent, onChange = std::move(onChange)](xcb_generic_event_t const& e) {
        uint8_t const type = e.response_type & 0x7F;
        if (type == firstEvent + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == firstEvent + XCB_RANDR_NOTIFY)
            onChange();
    });
}

void unwatchDisplayChanges(std::uint64_t id)
{
    if (Connection* connection = Connection::shared(); connection && id != 0)
        connection->removeEventHandler(id);
}

} // namespace inkvane::x11
