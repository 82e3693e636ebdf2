#include "testing/app_process.hpp"
#include "testing/temporary_folder.hpp"
#include "testing/xtest_client.hpp"
#include "testing/xvfb_server.hpp"

#include <array>
#include <chrono>
#include <map>
#include <poll.h>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using inkvane::testing::AppProcess;
using inkvane::testing::Desktop;

class HotkeyX11 : public ::testing::TestWithParam<Desktop> {
protected:
    void SetUp() override { ASSERT_TRUE(server.start(1920, 1080, GetParam())) << server.error(); }

    inkvane::testing::XvfbServer server;
    inkvane::testing::TemporaryFolder home;
};

// 50 presses at varied intervals, each after a keymap change that moves none of the hotkeys' keys: the server
// announces one for the first key sent through XTest and for every switch between keyboards, and a press must not
// fall between the program's handling of it and its grabs. Hotkeys 1 and 4 capture and save the desktop, so later
// presses also come while the UI loop is busy.
TEST_P(HotkeyX11, EveryPressStartsItsModeAlsoAcrossKeymapChanges)
{
    AppProcess app(INKVANE_PROGRAM, home);
    ASSERT_TRUE(app.waitForLine("Showing drawing window Drawing Window 0 at fullscreen")) << app.output();
    inkvane::testing::PeerClient keyboard;
    constexpr std::array kDigits {3, 1, 3, 4, 3};
    constexpr std::array kPauseMs {0, 1, 3, 8}; // from the keymap change to the press
    std::string const started = "[Main] Handling screenshot mode: ";
    std::map<int, std::size_t> pressed;
    for (std::size_t i = 0; i < 50; ++i) {
        keyboard.remapSpareKey();
        poll(nullptr, 0, kPauseMs[i % kPauseMs.size()]);
        int const digit = kDigits[i % kDigits.size()];
        keyboard.pressHotkey(digit);
        ++pressed[digit];
        // Two presses follow at once; the third waits until every mode so far has started.
        if (i % 3 == 2) {
            ASSERT_TRUE(app.waitForCount(started, i + 1, 10s))
                << "a press up to press " << i << " was lost:\n" << app.output();
        }
    }
    ASSERT_TRUE(app.waitForCount(started, 50, 10s)) << app.output();
    EXPECT_EQ(app.countLines(started + "ScreenshotMode.fullscreen"), pressed[1]);
    EXPECT_EQ(app.countLines(started + "ScreenshotMode.videoRecording"), pressed[3]);
    EXPECT_EQ(app.countLines(started + "ScreenshotMode.repeatLastRegion"), pressed[4]);
    EXPECT_TRUE(app.waitForCount("Fullscreen screenshot saved: ", pressed[1] + pressed[4])) << app.output();
}

INSTANTIATE_TEST_SUITE_P(Desktops, HotkeyX11, ::testing::Values(Desktop::bare, Desktop::managed),
    [](auto const& info) { return inkvane::testing::desktopName(info.param); });

} // namespace
