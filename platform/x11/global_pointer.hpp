#pragma once

#include "platform/appkit/event.hpp"
#include "platform/appkit/geometry.hpp"
#include "platform/x11/connection.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// The pointer events that go to other programs, made from the XInput 2 raw events of the root: one event per
// physical motion, press or release, at the place where the pointer was when it happened.
//
// A raw event comes for every pointer event, ours included; when the event goes to one of our windows, its core
// event follows it (at once, or once a window manager that grabbed the button passes it on). So a raw event is held
// until its fate is known: its core event drops it, and the next pointer event, or the end of the events read so far
// (once a round trip has brought in everything that came before; over one of our windows, after a wait for a core
// event held back), sends it on as global. A motion that goes on over one of our windows, as a pen stroke does, waits
// for its core event without the round trip: the core event comes right behind it and brings the exact place. The
// decisions are traced under the diagnostics topic "pointer".
//
// Raw events carry no place, only their device's values: an absolute device's values are the place, scaled from its
// range to the root (the XTest device gives root pixels), and a relative device's values are the distance moved. The
// running position is put right by every core event of our windows and by a query of the pointer after each batch,
// which holds from the first event after the query.
namespace inkvane::x11 {

class GlobalPointer {
public:
    // ours: whether an X window is one of the program's top-levels. pressedElsewhere: told of each button press that
    // went to another program (or to the desktop), after the global event of it.
    GlobalPointer(Connection& conn, std::function<bool(xcb_window_t)> ours, std::function<void()> pressedElsewhere);

    // Global events are on (the raw events are selected) or off. Any thread: the watch itself is the main thread's,
    // which takes the last call's state in its next turn (at once, when called there).
    void start();
    void stop();

    // Sees every event of the connection, in order, before it is handled otherwise. Main thread.
    void observe(xcb_generic_event_t const& event);

private:
    // The state the last start() or stop() asked for; starts counts the starts, so that a start after a stop that
    // the main thread has not seen yet still begins afresh.
    struct Wanted {
        std::mutex mutex;
        bool running = false;
        std::uint64_t starts = 0;
    };

    // Brings the watch to the state last asked for, at once on the main thread, else there before its next event.
    void wantedStateChanged();
    // Main thread.
    void takeWantedState();
    void begin();
    void end();
    std::pair<Reply<xcb_query_pointer_reply_t>, std::uint32_t> queryPointer();

    struct Axis {
        bool absolute = false;
        double min = 0;
        double max = 0;
    };
    struct Device {
        Axis x, y;
        bool rootPixels = false; // XTest: absolute fakes come as root pixels on axes that claim to be relative
    };
    struct Held {
        int kind = 0; // the raw event type
        std::uint32_t detail = 0;
        std::uint32_t sequence = 0;
        double rootX = 0, rootY = 0;
        std::optional<appkit::Point> place; // in BL points, worked out once
        appkit::EventType type = appkit::EventType::mouseMoved;
        double scroll = 0;
        std::optional<std::chrono::steady_clock::time_point> waitingSince; // for its core event
    };
    struct Anchor {
        std::uint32_t sequence;
        double x, y;
    };

    void handleRaw(xcb_ge_generic_event_t const& event);
    void takeCorePosition(std::uint32_t sequence, int rootX, int rootY);
    bool moveBy(xcb_ge_generic_event_t const& event);
    Device const& device(std::uint16_t id);
    // Decides the held event from the event that follows it.
    void settle(xcb_generic_event_t const& next);
    void scheduleFlush();
    void flush();
    void sendHeld();
    // The held event waits for its core event; it goes on as global if none comes in time.
    void awaitCoreEvent();
    void endWaitsThatRanOut();
    static appkit::Point placeOf(Held& held);
    // Whether p lies on one of our windows that take the mouse, at least margin points inside its edges.
    bool overInputWindow(appkit::Point p, double margin = 0) const;

    Connection& m_conn;
    std::function<bool(xcb_window_t)> m_ours;
    std::function<void()> m_pressedElsewhere;
    Wanted m_wanted;
    // Set by a start or stop on another thread, until the main thread has taken it: the events that thread reads
    // before its posted turn already see the new state.
    std::atomic<bool> m_wantedChangedElsewhere {false};
    // The rest is the main thread's.
    std::uint64_t m_startsTaken = 0;
    bool m_running = false;
    double m_x = 0, m_y = 0;
    int m_rootWidth = 1, m_rootHeight = 1;
    std::optional<Anchor> m_anchor;
    std::map<std::uint16_t, Device> m_devices;
    bool m_leftHeld = false;
    bool m_rightHeld = false;
    std::optional<Held> m_held;
    bool m_flushPosted = false;
    bool m_waitTimerSet = false;
    // The last pointer event decided went to one of our windows: its core event put the running position right.
    bool m_lastWentToUs = false;
    // The windows looked at by overInputWindow, kept for their room only: emptied after each look, so that no window
    // is held alive by it.
    mutable std::vector<std::shared_ptr<appkit::Window>> m_windows;
};

} // namespace inkvane::x11
