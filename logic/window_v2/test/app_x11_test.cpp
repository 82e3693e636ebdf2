#include "logic/main.hpp"

#include "engine/foundation/event_loop.hpp"
#include "engine/runtime/dynamic_library.hpp"
#include "logic/window_v2/services/casement_service.hpp"
#include "logic/window_v2/services/dialog_positioning_service.hpp"
#include "logic/window_v2/services/test/test_support.hpp"
#include "logic/window_v2/services/window_v2_state.hpp"
#include "packages/casement/lib/casement.hpp"
#include "platform/appkit/screen.hpp"
#include "platform/appkit/window.hpp"
#include "testing/xtest_client.hpp"
#include "testing/xvfb_server.hpp"

#include <gtest/gtest.h>

namespace inkvane {
namespace {

using namespace std::chrono_literals;
using inkvane::testing::Desktop;

// The whole application in this process (its entry point, every window and the bundle's native libraries) on a
// private X server of 1440 x 900, bare or with a window manager and compositor; input comes from another client
// through XTest. Each test runs in a process of its own.
class AppX11 : public ::testing::TestWithParam<Desktop> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start(1440, 900, GetParam())) << server.error();
        setExecutableDirectory(INKVANE_TEST_BIN_DIR);
        inkvane::main();
        ASSERT_TRUE(pumpUntil(
            [] {
                auto const toolbar = windowOf(registry().windows().front());
                return toolbar && toolbar->alphaValue() == 1.0
                    && DialogPositioningService::instance().getToolButtonOffset(Tools::draw);
            },
            20s));
        peer = std::make_unique<inkvane::testing::PeerClient>();
        // A window manager may still be placing the toolbar: clicks go where it rests.
        auto const toolbar = windowOf(registry().windows().front());
        for (auto before = toolbar->frame();; before = toolbar->frame()) {
            wait(300ms);
            if (toolbar->frame() == before)
                break;
        }
    }

    static WindowManager& registry() { return *CasementService::instance().windowManager; }
    static WindowV2State& state() { return WindowV2State::instance(); }
    static std::shared_ptr<appkit::Window> windowOf(KeyedWindow const& entry)
    {
        return entry.controller ? entry.controller->window() : nullptr;
    }
    static std::vector<KeyedWindow> dialogs()
    {
        std::vector<KeyedWindow> found;
        for (auto const& w : registry().windows())
            if (w.dialogType)
                found.push_back(w);
        return found;
    }
    // A window's frame on the screen, top-left points (the screen's scale is 1).
    static auto screenFrame(appkit::Window const& window)
    {
        return appkit::DisplaySpace::current().toPixels(window.frame());
    }
    // The dropdown part of a tool's toolbar button: right of its 28-point main part and the separator.
    void tapDropdown(Tools tool)
    {
        auto const toolbar = screenFrame(*windowOf(registry().windows().front()));
        Offset const button = *DialogPositioningService::instance().getToolButtonOffset(tool);
        peer->click(int(toolbar.x + button.dx + 38), int(toolbar.y + button.dy + 16));
    }
    static void wait(std::chrono::milliseconds time)
    {
        bool done = false;
        Timer::run(time, [&] { done = true; });
        pumpUntil([&] { return done; });
    }

    inkvane::testing::XvfbServer server;
    testing_support::ScratchHome home;
    std::unique_ptr<inkvane::testing::PeerClient> peer;
};

INSTANTIATE_TEST_SUITE_P(Desktops, AppX11, ::testing::Values(Desktop::bare, Desktop::managed),
    [](auto const& info) { return std::string(inkvane::testing::desktopName(info.param)); });

// Closing a tool's options and opening them again, soon after or later, in whatever state the pooled window's fade
// and destruction are: every open ends with the dialog on screen and opaque.
TEST_P(AppX11, EveryOpenOfAToolsOptionsShowsTheDialogFully)
{
    if (GetParam() == Desktop::managed)
        GTEST_SKIP() << "waits for the window manager to leave the toolbar where it is placed (clicks miss it)";
    // Another tool's options asked for before the first dialog has been fitted, or even made: only the second stays.
    for (auto gap : {60ms, 0ms}) {
        tapDropdown(gap == 0ms ? Tools::arrows : Tools::line);
        wait(gap);
        tapDropdown(Tools::draw);
        wait(1000ms);
        ASSERT_EQ(dialogs().size(), 1u) << gap.count();
        EXPECT_EQ(windowOf(dialogs()[0])->alphaValue(), 1.0) << gap.count();
        EXPECT_EQ(state().openDialogTool.value(), Tools::draw) << gap.count();
        wait(310ms);
        tapDropdown(Tools::draw); // closes
        wait(500ms);
    }
    // Closing the dialog and opening it again: while its window waits to be destroyed, or after.
    tapDropdown(Tools::draw);
    ASSERT_TRUE(pumpUntil([] { return dialogs().size() == 1 && windowOf(dialogs()[0])->alphaValue() == 1.0; }));
    for (auto pause : {310ms, 340ms, 380ms, 500ms}) {
        wait(310ms);
        tapDropdown(Tools::draw); // closes
        wait(pause);
        tapDropdown(Tools::draw); // opens again
        wait(600ms);
        auto const open = dialogs();
        ASSERT_FALSE(open.empty());
        auto const shown = windowOf(open.back());
        EXPECT_TRUE(shown->isVisible()) << pause.count();
        EXPECT_EQ(shown->alphaValue(), 1.0) << pause.count();
    }
}

} // namespace
} // namespace inkvane
