#pragma once

#include "platform/x11/connection.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <span>

#include <xcb/xinput.h>

// Pen pressure from tablets through XInput 2: a slave pointer with an "Abs Pressure" valuator is a tablet. Its device
// events are selected on the program's windows next to the core events, which still carry the pointer; a core event
// takes the pressure of the tablet event with the same time stamp. Main thread only.
namespace inkvane::x11 {

struct PressureAxis {
    int number = 0; // the valuator's index in the device's axes
    double min = 0;
    double max = 1;
};

// The tablets now: slave pointer id -> its pressure axis. Empty without XInput 2.2.
std::map<std::uint16_t, PressureAxis> findPressureDevices(Connection& connection);

// Selects the tablets' motion, press and release events on window.
void selectTabletEvents(
    Connection& connection, xcb_window_t window, std::map<std::uint16_t, PressureAxis> const& tablets);

// The pressure in 0..1 that an event's valuators carry on axis (mask: one bit per valuator present; values: the
// present valuators in order); nullopt when the axis is not among them.
std::optional<double> pressureOf(
    std::span<std::uint32_t const> mask, std::span<xcb_input_fp3232_t const> values, PressureAxis const& axis);

} // namespace inkvane::x11
