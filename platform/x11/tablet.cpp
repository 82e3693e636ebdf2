#include "platform/x11/tablet.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <vector>

namespace inkvane::x11 {

namespace {

double toDouble(xcb_input_fp3232_t v) { return v.integral + v.frac / 4294967296.0; }

} // namespace

std::map<std::uint16_t, PressureAxis> findPressureDevices(Connection& connection)
{
    std::map<std::uint16_t, PressureAxis> tablets;
    if (!connection.xinput().present)
        return tablets;
    auto* c = connection.xcb();
    xcb_atom_t const pressure = connection.atom("Abs Pressure");
    auto* reply = xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr);
    if (!reply)
        return tablets;
    for (auto info = xcb_input_xi_query_device_infos_iterator(reply); info.rem; xcb_input_xi_device_info_next(&info)) {
        if (info.data->type != XCB_INPUT_DEVICE_TYPE_SLAVE_POINTER)
            continue;
        for (auto cls = xcb_input_xi_device_info_classes_iterator(info.data); cls.rem;
             xcb_input_device_class_next(&cls)) {
            if (cls.data->type != XCB_INPUT_DEVICE_CLASS_TYPE_VALUATOR)
                continue;
            auto const* v = reinterpret_cast<xcb_input_valuator_class_t const*>(cls.data);
            if (v->label == pressure && toDouble(v->max) > toDouble(v->min))
                tablets[info.data->deviceid] = {v->number, toDouble(v->min), toDouble(v->max)};
        }
    }
    std::free(reply);
    return tablets;
}

void selectTabletEvents(
    Connection& connection, xcb_window_t window, std::map<std::uint16_t, PressureAxis> const& tablets)
{
    if (tablets.empty())
        return;
    struct Mask {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    };
    std::vector<Mask> masks;
    for (auto const& [device, axis] : tablets) {
        masks.push_back({{device, 1},
            XCB_INPUT_XI_EVENT_MASK_MOTION | XCB_INPUT_XI_EVENT_MASK_BUTTON_PRESS
                | XCB_INPUT_XI_EVENT_MASK_BUTTON_RELEASE});
    }
    xcb_input_xi_select_events(connection.xcb(), window, static_cast<std::uint16_t>(masks.size()), &masks.front().head);
}

std::optional<double> pressureOf(
    std::span<std::uint32_t const> mask, std::span<xcb_input_fp3232_t const> values, PressureAxis const& axis)
{
    auto const word = static_cast<std::size_t>(axis.number) / 32;
    auto const bit = static_cast<unsigned>(axis.number) % 32;
    if (axis.number < 0 || word >= mask.size() || !(mask[word] & (1u << bit)))
        return std::nullopt;
    // The values hold the present valuators only: count the ones before this axis.
    std::size_t index = 0;
    for (std::size_t w = 0; w < word; ++w)
        index += static_cast<std::size_t>(std::popcount(mask[w]));
    index += static_cast<std::size_t>(std::popcount(mask[word] & ((1u << bit) - 1u)));
    if (index >= values.size())
        return std::nullopt;
    return std::clamp((toDouble(values[index]) - axis.min) / (axis.max - axis.min), 0.0, 1.0);
}

} // namespace inkvane::x11
