#include "screenwarden.h"

#include "display_lists.hpp"
#include "platform/appkit/screen.hpp"
#include "platform/x11/session.hpp"
#include "testing/exported_symbols.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace appkit = inkvane::appkit;
using inkvane::PixelRect;

namespace {

appkit::Screen::HeadlessScreen screen(int x, int y, int width, int height)
{
    return {PixelRect::fromXYWH(x, y, width, height), std::nullopt};
}

} // namespace

// Every test runs in a process of its own, headless, with the screens it configures.
class Screenwarden : public ::testing::Test {
protected:
    void SetUp() override
    {
        inkvane::x11::forceHeadless();
        appkit::Screen::setHeadlessScreens(
            {screen(0, 0, 1920, 1080), screen(1920, 0, 1280, 1024), screen(-1280, 100, 1280, 720)});
    }
};

TEST_F(Screenwarden, ExportsExactlyItsSixFunctions)
{
    std::string const path = inkvane::testing::sharedObjectOf(reinterpret_cast<void const*>(&screenwarden_init));
    EXPECT_EQ(inkvane::testing::exportedSymbols(path),
        (std::vector<std::string> {"screenwarden_get_display_count", "screenwarden_get_displays", "screenwarden_init",
            "screenwarden_refresh", "screenwarden_set_callback", "screenwarden_shutdown"}));
}

TEST_F(Screenwarden, GetDisplaysCopiesWhatFitsAndWritesTheTotal)
{
    display_info_t const all[]
        = {{0, 0, 0, 1920, 1080, 1, 1.0}, {1, 1920, 0, 1280, 1024, 0, 1.0}, {2, -1280, 100, 1280, 720, 0, 1.0}};
    display_info_t const untouched {-7, -7, -7, -7, -7, -7, -7.0};
    struct Case {
        char const* name;
        int32_t room;
        bool buffer;
        std::size_t copied;
    };
    // The first call initialises the library by itself.
    Case const cases[] = {{"count only, no buffer", 0, false, 0}, {"room for two", 2, true, 2},
        {"more room than displays", 5, true, 3}, {"negative room", -4, true, 0}, {"room but no buffer", 2, false, 0}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<display_info_t> out(5, untouched);
        int32_t count = c.room;
        ASSERT_EQ(screenwarden_get_displays(c.buffer ? out.data() : nullptr, &count), 0);
        EXPECT_EQ(count, 3);
        for (std::size_t i = 0; i < out.size(); ++i)
            EXPECT_EQ(out[i], i < c.copied ? all[i] : untouched) << i;
    }
    EXPECT_EQ(screenwarden_get_displays(nullptr, nullptr), -1);
    EXPECT_EQ(screenwarden_get_display_count(), 3);
}

TEST_F(Screenwarden, MirroredDisplayIsLeftOutButKeepsItsPosition)
{
    appkit::Screen::setHeadlessScreens({screen(0, 0, 1920, 1080), screen(0, 0, 1920, 1080), screen(1920, 0, 800, 600)});
    EXPECT_EQ(DeliveredLists::current(),
        (std::vector<display_info_t> {{0, 0, 0, 1920, 1080, 1, 1.0}, {2, 1920, 0, 800, 600, 0, 1.0}}));
}

TEST_F(Screenwarden, BoundsAreInPointsAndTheScaleIsPixelsPerPoint)
{
    appkit::Screen::setHeadlessScreens({screen(0, 0, 2880, 1800), screen(2880, 301, 1920, 1081)}, 2.0);
    // 301 / 2 and 1081 / 2 are cut towards zero.
    EXPECT_EQ(DeliveredLists::current(),
        (std::vector<display_info_t> {{0, 0, 0, 1440, 900, 1, 2.0}, {1, 1440, 150, 960, 540, 0, 2.0}}));
}

TEST_F(Screenwarden, RefreshCallsBackOnTheCallersThreadOutsideTheLock)
{
    static int calls = 0;
    static int32_t countInside = -2;
    screenwarden_set_callback([](display_info_t const*, int32_t count) {
        ++calls;
        // Asking the library from inside the callback must not deadlock.
        countInside = screenwarden_get_display_count() == count ? count : -3;
    });
    screenwarden_refresh();
    EXPECT_EQ(calls, 0) << "refresh before initialisation";
    ASSERT_EQ(screenwarden_init(), 0);
    EXPECT_EQ(screenwarden_init(), 0);
    screenwarden_refresh();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(countInside, 3);
}

TEST_F(Screenwarden, ShutdownForgetsTheCallbackAndTheNextQueryStartsAgain)
{
    ASSERT_EQ(screenwarden_init(), 0);
    screenwarden_set_callback(DeliveredLists::callback);
    screenwarden_shutdown();
    appkit::Screen::setHeadlessScreens({screen(0, 0, 1024, 768)});
    EXPECT_EQ(screenwarden_get_display_count(), 1);
    screenwarden_refresh();
    inkvane::dispatch::runOnce(std::chrono::milliseconds(0));
    EXPECT_TRUE(DeliveredLists::lists().empty());
}

TEST_F(Screenwarden, ConfigurationChangesReachTheCallbackInOrder)
{
    ASSERT_EQ(screenwarden_init(), 0);
    screenwarden_set_callback(DeliveredLists::callback);
    appkit::Screen::setHeadlessScreens({screen(0, 0, 1920, 1080)});
    EXPECT_TRUE(DeliveredLists::until({{0, 0, 0, 1920, 1080, 1, 1.0}}));
    appkit::Screen::setHeadlessScreens({screen(0, 0, 1920, 1080), screen(0, 1080, 1920, 1080)});
    EXPECT_TRUE(DeliveredLists::until({{0, 0, 0, 1920, 1080, 1, 1.0}, {1, 0, 1080, 1920, 1080, 0, 1.0}}));
    // Every delivery after the first change carries a complete, current list: never an older one after a newer one.
    auto const& lists = DeliveredLists::lists();
    std::size_t firstTwo = 0;
    while (firstTwo < lists.size() && lists[firstTwo].size() != 2)
        ++firstTwo;
    for (std::size_t i = firstTwo; i < lists.size(); ++i)
        EXPECT_EQ(lists[i].size(), 2u) << i;
}
