#include "platform/dispatch/queue.hpp"
#include "platform/dispatch/run_loop.hpp"
#include "platform/x11/connection.hpp"
#include "testing/desktop_test.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
namespace dispatch = inkvane::dispatch;
namespace x11 = inkvane::x11;

namespace {

// The loop sleeps on the X socket only when XCB has no event queued: a round trip (ours on the main thread, or a
// worker's on the shared connection) reads the events that came before its reply into XCB's queue, where the socket
// no longer shows them. A loop that slept with them there would sleep until something else woke it.
class ConnectionX11 : public inkvane::testing::DesktopTest {
protected:
    void SetUp() override
    {
        startServer(640, 480);
        if (HasFatalFailure())
            return;
        conn = x11::Connection::shared();
        ASSERT_NE(conn, nullptr);
        // A window of ours that reports its property changes; never mapped, so no window manager touches it.
        window = xcb_generate_id(conn->xcb());
        std::uint32_t const mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(conn->xcb(), XCB_COPY_FROM_PARENT, window, conn->root(), 0, 0, 10, 10, 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        for (int i = 0; i < 6; ++i)
            atoms.push_back(conn->atom("INKVANE_ORDER_" + std::to_string(i)));
        handler = conn->addEventHandler([this](xcb_generic_event_t const& e) {
            if ((e.response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                return;
            auto const& p = reinterpret_cast<xcb_property_notify_event_t const&>(e);
            if (p.window != window || p.state != XCB_PROPERTY_NEW_VALUE)
                return;
            seen.push_back(p.atom);
            if (seen.size() == awaited)
                dispatch::quit();
        });
        conn->sync();
        // Whatever is left of the setup, so that each round starts with nothing queued.
        dispatch::runUntil([] { return false; }, 20ms);
    }
    void TearDown() override
    {
        if (conn) {
            conn->removeEventHandler(handler);
            xcb_destroy_window(conn->xcb(), window);
            conn->sync();
        }
        DesktopTest::TearDown();
    }

    // Sent from any thread on the shared connection; its notice comes back to the main loop.
    void change(xcb_atom_t atom)
    {
        std::uint32_t const value = 1;
        xcb_change_property(conn->xcb(), XCB_PROP_MODE_REPLACE, window, atom, XCB_ATOM_CARDINAL, 32, 1, &value);
    }

    // Runs the loop, sleeping as long as it likes, until count notices in all have come; false when a watchdog, far
    // later than the server needs, had to wake it. The watchdog is a thread of its own: a timer of the loop would
    // wake the loop, and so hide the fault from later rounds.
    bool runUntilSeen(std::size_t count)
    {
        awaited = count;
        if (seen.size() >= count)
            return true;
        std::mutex mutex;
        std::condition_variable ended;
        bool finished = false;
        bool late = false;
        std::thread watchdog([&] {
            std::unique_lock lock(mutex);
            if (!ended.wait_for(lock, 10s, [&] { return finished; })) {
                late = true;
                dispatch::quit();
            }
        });
        dispatch::run();
        {
            std::lock_guard lock(mutex);
            finished = true;
        }
        ended.notify_one();
        watchdog.join();
        return !late;
    }

    x11::Connection* conn = nullptr;
    xcb_window_t window = 0;
    std::vector<xcb_atom_t> atoms;
    std::vector<xcb_atom_t> seen;
    std::size_t awaited = 0;
    std::uint64_t handler = 0;
};

INKVANE_ON_BOTH_DESKTOPS(ConnectionX11);

} // namespace

TEST_P(ConnectionX11, EventsQueuedByRoundTripsOnTheMainThreadAreHandledBeforeTheLoopSleepsInOrder)
{
    // Tasks whose round trips queue the notices (one each, two in one task, one waiting for a check), then one the
    // socket brings.
    dispatch::mainAsync([&] {
        change(atoms[0]);
        conn->sync();
    });
    dispatch::mainAsync([&] {
        change(atoms[1]);
        conn->sync();
        change(atoms[2]);
        conn->sync();
    });
    dispatch::mainAsync([&] {
        std::uint32_t const value = 1;
        EXPECT_EQ(conn->check(xcb_change_property_checked(
                      conn->xcb(), XCB_PROP_MODE_REPLACE, window, atoms[3], XCB_ATOM_CARDINAL, 32, 1, &value)),
            0);
    });
    ASSERT_TRUE(runUntilSeen(4)) << "the loop slept with notices queued";
    dispatch::mainAsync([&] {
        change(atoms[4]);
        conn->flush();
    });
    ASSERT_TRUE(runUntilSeen(5));
    EXPECT_EQ(seen, std::vector<xcb_atom_t>(atoms.begin(), atoms.begin() + 5));
}

TEST_P(ConnectionX11, EventsAWorkerReadsWithItsRoundTripWakeTheLoop)
{
    // The worker's round trip races the sleeping loop for the socket; whichever reads the notice, the loop handles it.
    for (std::size_t i = 1; i <= 20; ++i) {
        dispatch::globalAsync(dispatch::QualityOfService::utility, [this, i] {
            change(atoms[i % atoms.size()]);
            conn->sync();
        });
        ASSERT_TRUE(runUntilSeen(i)) << "notice " << i << " waited for the watchdog";
    }
    for (std::size_t i = 1; i <= 20; ++i)
        EXPECT_EQ(seen[i - 1], atoms[i % atoms.size()]);
}
