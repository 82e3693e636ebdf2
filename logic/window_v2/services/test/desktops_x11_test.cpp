// The screenshot services on each kind of desktop a user may run: another program's window is found for picking
// whether a window manager wraps it in frames of its own or not, and a hotkey that the window manager keeps for
// itself is named where the user reads errors.
#include "engine/foundation/event_loop.hpp"
#include "engine/runtime/dynamic_library.hpp"
#include "logic/services/hotkey_service.hpp"
#include "logic/window_v2/services/window_v2_screenshot_service.hpp"
#include "logic/window_v2/services/window_v2_state.hpp"
#include "testing/desktop_test.hpp"
#include "testing/x_peer.hpp"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace inkvane {
namespace {

using inkvane::testing::Desktop;

class ServicesOnEveryDesktopX11 : public inkvane::testing::DesktopTest {
protected:
    void SetUp() override
    {
        startServer(1280, 1024);
        if (HasFatalFailure())
            return;
        setExecutableDirectory(INKVANE_TEST_BIN_DIR);
    }
};

INKVANE_ON_EVERY_DESKTOP(ServicesOnEveryDesktopX11);

// The user's window, framed or not, tiled or where it asked to be: listed under its own title and number, with
// bounds that hold all of it, and found under the pointer.
TEST_P(ServicesOnEveryDesktopX11, AnotherProgramsWindowIsListedAndFoundUnderThePointer)
{
    inkvane::testing::XPeer user;
    xcb_window_t const notes = user.openWindow(PixelRect::fromXYWH(200, 150, 400, 300), "Notes");
    WindowV2State state;
    WindowV2ScreenshotService screenshots(state);
    // A tiling window manager may still be fitting the window (and its bar the screen) when it first shows.
    inkvane::PixelRect client;
    std::vector<WindowInfoData>::const_iterator found;
    auto const listedWhole = [&] {
        bool listed = false;
        screenshots.enumerateWindows().then([&] { listed = true; });
        pumpUntil([&] { return listed; });
        client = user.geometry(notes);
        found = std::ranges::find(state.cachedWindows, std::string("Notes"), &WindowInfoData::title);
        return found != state.cachedWindows.end() && found->left <= client.x() && found->top <= client.y()
            && found->right >= client.x() + client.width() && found->bottom >= client.y() + client.height();
    };
    ASSERT_TRUE(inkvane::testing::eventually(listedWhole))
        << state.cachedWindows.size() << " windows listed; the client at " << client.x() << "," << client.y() << " "
        << client.width() << "x" << client.height();
    EXPECT_EQ(found->hwnd, notes);

    screenshots.updateHoveredWindow({client.x() + client.width() / 2.0, client.y() + client.height() / 2.0});
    EXPECT_EQ(state.hoveredWindowTitle, "Notes");
    EXPECT_EQ(state.hoveredWindowId, notes);
}

// A window manager that keeps Control+Alt+Shift+digit for itself (icewm moves windows between workspaces with them)
// refuses all five screenshot hotkeys: each is named in the log and on standard error, where a user who starts the
// program from a terminal sees it; elsewhere nothing is said.
TEST_P(ServicesOnEveryDesktopX11, HotkeysTheWindowManagerKeepsAreNamedOnStandardError)
{
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    HotkeyService::instance().init([](ScreenshotMode) {});
    std::string const out = ::testing::internal::GetCapturedStdout();
    std::string const err = ::testing::internal::GetCapturedStderr();
    int const refused = GetParam() == Desktop::icewm ? 5 : 0;
    auto const linesNaming = [](std::string const& text, std::string const& what) {
        int count = 0;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            count += line.find(what) != std::string::npos;
        return count;
    };
    EXPECT_EQ(linesNaming(out, "[HotkeyService] Could not register hotkey Control+Shift+Alt+"), refused) << out;
    for (int digit = 1; digit <= 5; ++digit) {
        EXPECT_EQ(linesNaming(err, "Control+Shift+Alt+" + std::to_string(digit) + " "), refused / 5) << err;
    }
    EXPECT_EQ(linesNaming(err, "README"), refused) << "each says where the fix is told:\n" << err;
}

} // namespace
} // namespace inkvane
