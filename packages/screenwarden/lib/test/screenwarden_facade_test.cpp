#include "packages/screenwarden/lib/screenwarden.hpp"

#include "engine/foundation/event_loop.hpp"

#include "platform/appkit/screen.hpp"
#include "platform/x11/session.hpp"

#include <filesystem>

#include <gtest/gtest.h>

using inkvane::DisplayChangedEvent;
using inkvane::Screenwarden;
using inkvane::ScreenwardenDisplayInfo;
namespace appkit = inkvane::appkit;
using inkvane::PixelRect;

namespace {

appkit::Screen::HeadlessScreen screen(int x, int y, int width, int height)
{
    return {PixelRect::fromXYWH(x, y, width, height), std::nullopt};
}

class ScreenwardenFacade : public ::testing::Test {
protected:
    void SetUp() override
    {
        inkvane::x11::forceHeadless();
        appkit::Screen::setHeadlessScreens({screen(0, 0, 1920, 1080), screen(1920, 0, 1280, 1024)});
        inkvane::setExecutableDirectory(INKVANE_TEST_BIN_DIR);
    }
};

} // namespace

TEST_F(ScreenwardenFacade, DisplaysAreListedInitialisingFirst)
{
    auto const displays = Screenwarden::instance().getDisplays();
    ASSERT_EQ(displays.size(), 2u);
    EXPECT_EQ(displays[0].toString(),
        "DisplayInfo(id: 0, x: 0, y: 0, width: 1920, height: 1080, isPrimary: true, scaleFactor: 1.0)");
    EXPECT_EQ(displays[1], (ScreenwardenDisplayInfo {1, 1920, 0, 1280, 1024, false, 1.0}));
    Screenwarden::instance().init(); // already done: nothing more happens
    EXPECT_EQ(Screenwarden::instance().getDisplays(), displays);
}

TEST_F(ScreenwardenFacade, EveryChangeCallbackBecomesAnEventOnEveryListener)
{
    auto& screenwarden = Screenwarden::instance();
    screenwarden.init();
    std::vector<DisplayChangedEvent> first;
    std::vector<DisplayChangedEvent> second;
    screenwarden.events().listen([&](DisplayChangedEvent const& e) { first.push_back(e); });
    screenwarden.events().listen([&](DisplayChangedEvent const& e) { second.push_back(e); });

    appkit::Screen::setHeadlessScreens({screen(0, 0, 2560, 1440)}, 2.0);
    std::vector<ScreenwardenDisplayInfo> const want {{0, 0, 0, 1280, 720, true, 2.0}};
    ASSERT_TRUE(inkvane::pumpUntil([&] { return !first.empty() && first.back().displays == want; }));
    ASSERT_TRUE(inkvane::pumpUntil([&] { return second.size() == first.size(); }));
    EXPECT_EQ(first.back().toString(),
        "DisplayChangedEvent(displays: [DisplayInfo(id: 0, x: 0, y: 0, width: 1280, height: 720, isPrimary: true, "
        "scaleFactor: 2.0)])");
    EXPECT_EQ(second.back().displays, want);
}

TEST_F(ScreenwardenFacade, WithoutTheLibraryInitExplainsWhereItBelongs)
{
    std::filesystem::path const nowhere = std::filesystem::temp_directory_path() / "screenwarden-facade-nowhere";
    std::filesystem::create_directories(nowhere / "bin");
    inkvane::setExecutableDirectory((nowhere / "bin").string());
    std::string message;
    try {
        Screenwarden::instance().getDisplays();
    } catch (inkvane::UnsupportedError const& e) {
        message = e.what();
    }
    EXPECT_TRUE(message.starts_with("Unsupported operation: Could not load libScreenwarden.so. If running from a "
                                    "Flutter macOS bundle, it must exist at: "
                                    "@executable_path/../Frameworks/libScreenwarden.so."))
        << message;
    // A failed search holds nothing: pointed at the bundle, the next call finds the library.
    inkvane::setExecutableDirectory(INKVANE_TEST_BIN_DIR);
    EXPECT_EQ(Screenwarden::instance().getDisplays().size(), 2u);
}

TEST(ScreenwardenRecords, EqualityHashAndTextForms)
{
    ScreenwardenDisplayInfo const a {3, -1280, 100, 1280, 720, false, 2.0};
    ScreenwardenDisplayInfo const same = a;
    ScreenwardenDisplayInfo scaled = a;
    scaled.scaleFactor = 1.0;
    EXPECT_EQ(a, same);
    EXPECT_EQ(a.hash(), same.hash());
    EXPECT_NE(a, scaled);
    EXPECT_EQ(ScreenwardenDisplayInfo::fromNative(display_info_t {3, -1280, 100, 1280, 720, 0, 2.0}), a);
    EXPECT_EQ(DisplayChangedEvent {}.toString(), "DisplayChangedEvent(displays: [])");
}
