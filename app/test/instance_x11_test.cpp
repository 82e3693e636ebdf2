#include "testing/desktop_test.hpp"
#include "testing/app_process.hpp"
#include "testing/temporary_folder.hpp"
#include "testing/x_peer.hpp"
#include "testing/xtest_client.hpp"
#include "testing/xvfb_server.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using inkvane::testing::AppProcess;
using inkvane::testing::Desktop;

// The program's life on its X display: how it ends when the server goes, how a second instance is turned away, and
// what it says about a hotkey it cannot have. On a bare server and on a managed desktop.
class InstanceX11 : public ::testing::TestWithParam<Desktop> {
protected:
    void SetUp() override { ASSERT_TRUE(server.start(1280, 1024, GetParam())) << server.error(); }

    // Starts the program and waits until its overlay window is up and its hotkeys are registered.
    static void waitUntilUp(AppProcess& app)
    {
        ASSERT_TRUE(app.waitForLine("Showing drawing window Drawing Window 0 at fullscreen")) << app.output();
    }

    inkvane::testing::XvfbServer server;
    inkvane::testing::TemporaryFolder home;
};

TEST_P(InstanceX11, EndsWithAClearLineAndAFailureStatusWhenTheXServerGoes)
{
    AppProcess app(INKVANE_PROGRAM, home);
    waitUntilUp(app);
    server.stop();
    auto const status = app.waitForExit(2s);
    ASSERT_TRUE(status) << "still running 2 s after its X server ended:\n" << app.output();
    EXPECT_EQ(*status, 1);
    EXPECT_EQ(app.countLines("Lost the connection to the X server"), 1u) << app.output();
}

TEST_P(InstanceX11, ASecondInstanceOnTheDisplaySaysSoAndLeavesTheFirstAlone)
{
    AppProcess first(INKVANE_PROGRAM, home);
    waitUntilUp(first);
    AppProcess second(INKVANE_PROGRAM, home);
    auto const status = second.waitForExit(30s);
    ASSERT_TRUE(status) << second.output();
    EXPECT_EQ(*status, 1);
    EXPECT_EQ(second.output(), "Inkvane is already running on this display\n");
    EXPECT_EQ(server.run("test $(xdotool search --name '^Toolbar Window$' | wc -l) -eq 1"), 0) << "a second toolbar";

    // The first instance keeps its hotkeys.
    std::size_t const before = first.lineCount();
    inkvane::testing::pressHotkey(3);
    EXPECT_TRUE(first.waitForLine("[Main] Mode 3 (Video Recording) not yet implemented", before)) << first.output();
}

TEST_P(InstanceX11, NamesAHotkeyAnotherProgramHoldsAndKeepsTheOthers)
{
    inkvane::testing::PeerClient other;
    ASSERT_TRUE(other.grabHotkey(2));
    AppProcess app(INKVANE_PROGRAM, home);
    ASSERT_TRUE(app.waitForLine(
        "[HotkeyService] Could not register hotkey Control+Shift+Alt+2 (-2): another program holds this combination"))
        << app.output();
    EXPECT_EQ(app.countLines("Could not register hotkey"), 1u) << app.output();
    waitUntilUp(app);
    std::size_t const before = app.lineCount();
    other.pressHotkey(3);
    EXPECT_TRUE(app.waitForLine("[Main] Mode 3 (Video Recording) not yet implemented", before)) << app.output();
}

// A termination signal (a logout, a service manager, Control+C in the terminal) ends the program as its exit button
// does: what it was doing at the signal is done and said, and it ends with status 0. A start removes the temporaries
// that a program killed while writing a screenshot left, and nothing else of the folder.
TEST_P(InstanceX11, TerminationSignalsEndItAsItsExitButtonDoes)
{
    namespace fs = std::filesystem;
    fs::path const folder = home.path() / "Pictures" / "Inkvane";
    for (int const signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        fs::create_directories(folder);
        std::ofstream(folder / ".inkvane_screenshot_1700000000123-a1B2c3") << "part";
        std::ofstream(folder / "inkvane_screenshot_1700000000123.png") << "mine";
        AppProcess app(INKVANE_PROGRAM, home);
        waitUntilUp(app);
        EXPECT_TRUE(inkvane::testing::eventually(
            [&] { return !fs::exists(folder / ".inkvane_screenshot_1700000000123-a1B2c3"); }));
        std::size_t const before = app.lineCount();
        inkvane::testing::pressHotkey(3); // the server has sent the press before the signal
        ASSERT_EQ(::kill(app.pid(), signal), 0);
        auto const status = app.waitForExit(10s);
        ASSERT_TRUE(status) << "still running 10 s after the signal:\n" << app.output();
        EXPECT_EQ(*status, 0) << app.output();
        EXPECT_EQ(app.countLines("[Main] Mode 3 (Video Recording) not yet implemented", before), 1u) << app.output();
        EXPECT_TRUE(fs::exists(folder / "inkvane_screenshot_1700000000123.png"));
    }
}

// Started where no X display can be reached (none named, or nothing answering there), the program says which display
// it could not open and ends with status 1.
TEST(Instance, WithoutAnXDisplayItSaysSoAndEnds)
{
    struct Case {
        char const* display; // null: unset
        char const* says;
    };
    Case const cases[] {
        {nullptr, "Cannot open an X display: DISPLAY is not set\n"},
        {"", "Cannot open an X display: DISPLAY is not set\n"},
        {":65013", "Cannot open the X display \":65013\"\n"}, // no server has that number
    };
    char const* previous = std::getenv("DISPLAY");
    std::string const saved = previous ? previous : "";
    inkvane::testing::TemporaryFolder home;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.display ? c.display : "unset");
        if (c.display)
            setenv("DISPLAY", c.display, 1);
        else
            unsetenv("DISPLAY");
        AppProcess app(INKVANE_PROGRAM, home);
        auto const status = app.waitForExit(10s);
        ASSERT_TRUE(status) << "still running 10 s after its start:\n" << app.output();
        EXPECT_EQ(*status, 1);
        EXPECT_EQ(app.output(), c.says);
    }
    if (previous)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, InstanceX11, ::testing::Values(Desktop::bare, Desktop::managed), inkvane::testing::desktopParamName);

} // namespace
