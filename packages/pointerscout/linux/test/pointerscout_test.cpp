#include "pointerscout.h"

#include "platform/appkit/event.hpp"
#include "platform/appkit/headless.hpp"
#include "platform/appkit/screen.hpp"
#include "platform/appkit/window.hpp"
#include "platform/x11/session.hpp"
#include "testing/command_output.hpp"
#include "testing/exported_symbols.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace appkit = inkvane::appkit;
using inkvane::PixelRect;
namespace headless = appkit::headless;
using appkit::EventType;

namespace {

std::string lastError()
{
    char* text = pointerscout_get_error();
    std::string result = text ? text : "<null>";
    std::free(text);
    return result;
}

struct Entry {
    int32_t type;
    double x, y;
    int32_t button;
    bool operator==(Entry const&) const = default;
};

std::vector<Entry> drain()
{
    std::vector<Entry> result;
    Entry e {};
    while (pointerscout_get_event(&e.type, &e.x, &e.y, &e.button))
        result.push_back(e);
    return result;
}

class Pointerscout : public ::testing::Test {
protected:
    void SetUp() override
    {
        inkvane::x11::forceHeadless();
        appkit::Screen::setHeadlessScreens({{PixelRect::fromXYWH(0, 0, 1920, 1080), std::nullopt}});
        monitorsBefore = appkit::installedMonitorCount();
    }
    void TearDown() override
    {
        pointerscout_dispose();
        drain();
        EXPECT_EQ(appkit::installedMonitorCount(), monitorsBefore);
    }
    int monitorsBefore = 0;
};

} // namespace

TEST(PointerscoutLibrary, ExportsExactlyItsSevenFunctions)
{
    std::string const path = inkvane::testing::sharedObjectOf(reinterpret_cast<void const*>(&pointerscout_init));
    EXPECT_EQ(inkvane::testing::exportedSymbols(path),
        (std::vector<std::string> {"pointerscout_dispose", "pointerscout_get_error", "pointerscout_get_event",
            "pointerscout_has_event", "pointerscout_init", "pointerscout_start_tracking",
            "pointerscout_stop_tracking"}));
}

TEST(PointerscoutLibrary, PlainCProgramLoadsItAlone)
{
    EXPECT_EQ(inkvane::testing::outputOf("env -u DISPLAY " POINTERSCOUT_PROBE " " POINTERSCOUT_LIBRARY),
        "init 0 start 0 again -3 stop 0 error ''\n");
}

TEST_F(Pointerscout, LifecycleResultsAndErrorTexts)
{
    struct Step {
        char const* what;
        int32_t (*call)();
        int32_t result;
        char const* error;
    };
    Step const steps[] = {
        {"start before init", pointerscout_start_tracking, -2, "Not initialized"},
        {"stop before init", pointerscout_stop_tracking, -2, "Not initialized"},
        {"init", pointerscout_init, 0, ""},
        {"stop without start", pointerscout_stop_tracking, -4, "Not tracking"},
        {"start", pointerscout_start_tracking, 0, ""},
        {"second start", pointerscout_start_tracking, -3, "Already tracking"},
        {"second init", pointerscout_init, 0, "Already tracking"},
        {"stop", pointerscout_stop_tracking, 0, ""},
        {"start again", pointerscout_start_tracking, 0, ""},
        {"dispose",
            [] {
                pointerscout_dispose();
                return int32_t {0};
            },
            0, ""},
        {"start after dispose", pointerscout_start_tracking, -2, "Not initialized"},
    };
    for (auto const& step : steps) {
        EXPECT_EQ(step.call(), step.result) << step.what;
        EXPECT_EQ(lastError(), step.error) << step.what;
    }
}

TEST_F(Pointerscout, EventsOfOtherProgramsQueueInOrderWithYFromTheTop)
{
    auto own = appkit::Window::create({500, 500, 100, 100}, appkit::style::titled);
    own->orderFront(nullptr);
    ASSERT_EQ(pointerscout_init(), 0);
    ASSERT_EQ(pointerscout_start_tracking(), 0);
    EXPECT_EQ(appkit::installedMonitorCount(), monitorsBefore + 1);

    Entry untouched {-7, -7, -7, -7};
    Entry out = untouched;
    EXPECT_EQ(pointerscout_has_event(), 0);
    EXPECT_EQ(pointerscout_get_event(&out.type, &out.x, &out.y, &out.button), 0);
    EXPECT_EQ(out, untouched);

    headless::injectMouseEvent(EventType::leftMouseDown, {100, 1080});
    headless::injectMouseEvent(EventType::leftMouseUp, {100, 1080});
    headless::injectMouseEvent(EventType::leftMouseDown, {550, 550}); // on our own window: not seen
    headless::injectMouseEvent(EventType::rightMouseDown, {10, 80});
    headless::injectMouseEvent(EventType::rightMouseDragged, {20, 70});
    headless::injectMouseEvent(EventType::leftMouseDragged, {30, 60});
    headless::injectMouseEvent(EventType::scrollWheel, {30, 60}, 1.0); // not observed
    headless::injectMouseEvent(EventType::rightMouseUp, {20, 70});
    headless::injectMouseEvent(EventType::mouseMoved, {0.5, 1079.5});
    EXPECT_EQ(pointerscout_has_event(), 1);
    EXPECT_EQ(drain(),
        (std::vector<Entry> {{1, 100, 0, 1}, {2, 100, 0, 1}, {1, 10, 1000, 2}, {0, 20, 1010, 2}, {0, 30, 1020, 1},
            {2, 20, 1010, 2}, {0, 0.5, 0.5, 0}}));
    EXPECT_EQ(pointerscout_has_event(), 0);
    own->close();
}

TEST_F(Pointerscout, TopEdgeIsTheHighestScreenAndIsMeasuredAgainAtStart)
{
    ASSERT_EQ(pointerscout_init(), 0);
    // A second display standing higher than the primary: its top edge is 1080 + 200 in bottom-up points.
    appkit::Screen::setHeadlessScreens({{PixelRect::fromXYWH(0, 200, 1920, 1080), std::nullopt},
        {PixelRect::fromXYWH(1920, 0, 1280, 1024), std::nullopt}});
    ASSERT_EQ(pointerscout_start_tracking(), 0);
    headless::injectMouseEvent(EventType::leftMouseDown, {2000, 1280});
    EXPECT_EQ(drain(), (std::vector<Entry> {{1, 2000, 0, 1}}));
}

TEST_F(Pointerscout, FullRingDropsNewEventsAndStartEmptiesIt)
{
    ASSERT_EQ(pointerscout_init(), 0);
    ASSERT_EQ(pointerscout_start_tracking(), 0);
    for (int i = 0; i < 120; ++i)
        headless::injectMouseEvent(EventType::mouseMoved, {double(i), 0});
    Entry first {};
    ASSERT_EQ(pointerscout_get_event(&first.type, &first.x, nullptr, nullptr), 1);
    EXPECT_EQ(first.x, 0);
    headless::injectMouseEvent(EventType::mouseMoved, {500, 0});
    headless::injectMouseEvent(EventType::mouseMoved, {501, 0}); // full again: dropped
    auto rest = drain();
    ASSERT_EQ(rest.size(), 99u);
    EXPECT_EQ(rest[97].x, 98);
    EXPECT_EQ(rest[98].x, 500);

    headless::injectMouseEvent(EventType::mouseMoved, {1, 0});
    ASSERT_EQ(pointerscout_stop_tracking(), 0);
    ASSERT_EQ(pointerscout_start_tracking(), 0);
    EXPECT_EQ(pointerscout_has_event(), 0);
}

TEST_F(Pointerscout, StopAndDisposeRemoveTheMonitorAndKeepTheRing)
{
    ASSERT_EQ(pointerscout_init(), 0);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(pointerscout_start_tracking(), 0);
        EXPECT_EQ(appkit::installedMonitorCount(), monitorsBefore + 1);
        headless::injectMouseEvent(EventType::leftMouseDown, {1, 1079});
        ASSERT_EQ(pointerscout_stop_tracking(), 0);
        EXPECT_EQ(appkit::installedMonitorCount(), monitorsBefore);
        headless::injectMouseEvent(EventType::leftMouseUp, {1, 1079}); // after the stop: not stored
        EXPECT_EQ(drain(), (std::vector<Entry> {{1, 1, 1, 1}}));
    }
    ASSERT_EQ(pointerscout_start_tracking(), 0);
    headless::injectMouseEvent(EventType::leftMouseDown, {2, 1078});
    pointerscout_dispose();
    EXPECT_EQ(appkit::installedMonitorCount(), monitorsBefore);
    EXPECT_EQ(drain(), (std::vector<Entry> {{1, 2, 2, 1}}));
}
