#include "platform/appkit/screen.hpp"
#include "platform/x11/session.hpp"

#include <gtest/gtest.h>

using namespace inkvane::appkit;
using inkvane::PixelRect;

namespace {

struct ScreenCase {
    char const* name;
    std::vector<Screen::HeadlessScreen> screens;
    double scale;
    std::vector<Rect> frames;
    std::vector<Rect> visibleFrames;
};

} // namespace

TEST(Screen, HeadlessScreensInBottomLeftPoints)
{
    inkvane::x11::forceHeadless();
    // A second display right of the primary with its top 200 px lower, and a work area without a 25 px top bar.
    auto const px = PixelRect::fromXYWH;
    std::vector<ScreenCase> cases {
        {"one", {{px(0, 0, 1920, 1080), std::nullopt}}, 1.0, {{0, 0, 1920, 1080}}, {{0, 0, 1920, 1080}}},
        {"two", {{px(0, 0, 1920, 1080), px(0, 25, 1920, 1055)}, {px(1920, 200, 1280, 1024), std::nullopt}}, 1.0,
            {{0, 0, 1920, 1080}, {1920, -144, 1280, 1024}}, {{0, 0, 1920, 1055}, {1920, -144, 1280, 1024}}},
        {"scaled", {{px(0, 0, 2880, 1800), std::nullopt}}, 2.0, {{0, 0, 1440, 900}}, {{0, 0, 1440, 900}}},
    };
    for (auto const& c : cases) {
        Screen::setHeadlessScreens(c.screens, c.scale);
        auto screens = Screen::screens();
        ASSERT_EQ(screens.size(), c.frames.size()) << c.name;
        for (std::size_t i = 0; i < screens.size(); ++i) {
            EXPECT_EQ(screens[i]->frame(), c.frames[i]) << c.name << " " << i;
            EXPECT_EQ(screens[i]->visibleFrame(), c.visibleFrames[i]) << c.name << " " << i;
            EXPECT_EQ(screens[i]->backingScaleFactor(), c.scale);
            EXPECT_EQ(screens[i]->isPrimary(), i == 0);
        }
        // An unchanged configuration hands out the same objects.
        EXPECT_EQ(Screen::screens()[0], screens[0]) << c.name;
    }
    Screen::setHeadlessScreens({{PixelRect::fromXYWH(0, 0, 1920, 1080), std::nullopt}});
}

TEST(DisplaySpace, ConversionsRoundTrip)
{
    DisplaySpace space {PixelRect::fromXYWH(100, 50, 1000, 800), 2.0};
    PixelRect px = PixelRect::fromXYWH(300, 150, 200, 100);
    Rect bl = space.toBottomLeft(px);
    EXPECT_EQ(bl, (Rect {100, 300, 100, 50}));
    EXPECT_EQ(space.toTopLeft(px), (Rect {100, 50, 100, 50}));
    auto back = space.toPixels(bl);
    EXPECT_EQ(back.x, 300);
    EXPECT_EQ(back.y, 150);
    EXPECT_EQ(back.width, 200);
    EXPECT_EQ(back.height, 100);
    EXPECT_EQ(space.pointToBottomLeft(100, 850), (Point {0, 0}));
}
