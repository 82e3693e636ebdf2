#pragma once

#include "platform/appkit/event.hpp"
#include "platform/x11/connection.hpp"
#include "platform/x11/keyboard.hpp"
#include "platform/x11/tablet.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

// The input of the program's own windows as the window model's events: keys read with the keymap (auto-repeats told
// apart), buttons, scrolling and motion, the pointer coming in and leaving, at places in points from the window's
// bottom-left corner, and the pen pressure of a tablet event with the same time stamp. Main thread only.
namespace inkvane::x11 {

class InputTranslator {
public:
    // Reads the keymap and finds the tablets.
    explicit InputTranslator(Connection& conn);

    // The tablets found: their events are selected on each window.
    std::map<std::uint16_t, PressureAxis> const& tablets() const { return m_tablets; }
    // Watches for keymap changes; true when the event was one.
    bool handleKeymapEvent(xcb_generic_event_t const& event) { return m_keyboard->handleEvent(event); }
    // The keyboard left the program's windows: keys held now are released where we do not see it, so their next
    // press is a new keystroke.
    void keyboardLeft();

    void handleKey(xcb_key_press_event_t const& e, bool press);
    void handleButton(xcb_button_press_event_t const& e, bool press);
    void handleMotion(xcb_motion_notify_event_t const& e);
    void handleEnter(xcb_enter_notify_event_t const& e);
    void handleLeave(xcb_leave_notify_event_t const& e);
    // A tablet's device event: its pressure goes with the core event of the same time stamp.
    void handleTablet(xcb_input_button_press_event_t const& e);

private:
    void deliverLocal(xcb_window_t window, appkit::EventType type, int x, int y, double scroll, std::uint16_t state,
        xcb_timestamp_t time);

    std::unique_ptr<Keyboard> m_keyboard;
    KeyRepeatFilter m_repeats;
    std::map<std::uint16_t, PressureAxis> m_tablets;
    // The pressure of the last tablet event; the core event of the same time stamp takes it.
    struct TabletSample {
        xcb_timestamp_t time = 0;
        double pressure = 0;
    };
    std::optional<TabletSample> m_lastTablet;
};

} // namespace inkvane::x11
