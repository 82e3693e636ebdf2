#include "testing/desktop_test.hpp"
#include "testing/app_process.hpp"
#include "testing/temporary_folder.hpp"
#include "testing/x_peer.hpp"
#include "testing/xtest_client.hpp"
#include "testing/xvfb_server.hpp"

#include <array>
#include <chrono>
#include <map>
#include <poll.h>
#include <string>

#include <X11/keysym.h>
#include <xcb/shape.h>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using inkvane::PixelRect;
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
            ASSERT_TRUE(app.waitForCount(started, i + 1, 10s)) << "a press up to press " << i << " was lost:\n"
                                                               << app.output();
        }
    }
    ASSERT_TRUE(app.waitForCount(started, 50, 10s)) << app.output();
    EXPECT_EQ(app.countLines(started + "ScreenshotMode.fullscreen"), pressed[1]);
    EXPECT_EQ(app.countLines(started + "ScreenshotMode.videoRecording"), pressed[3]);
    EXPECT_EQ(app.countLines(started + "ScreenshotMode.repeatLastRegion"), pressed[4]);
    EXPECT_TRUE(app.waitForCount("Fullscreen screenshot saved: ", pressed[1] + pressed[4])) << app.output();
}

// A selection waits for Escape with the keyboard: one overlay window takes it from the window the user types in,
// whichever way the selection then ends, and gives it back to that window.
TEST_P(HotkeyX11, ASelectionTakesTheKeyboardAndGivesItBack)
{
    ASSERT_TRUE(server.setMonitors({PixelRect::fromXYWH(0, 0, 960, 1080), PixelRect::fromXYWH(960, 0, 960, 1080)}))
        << server.error();
    inkvane::testing::XPeer peer;
    xcb_window_t const typing = peer.openWindow(PixelRect::fromXYWH(1200, 600, 400, 300), "typing");
    ASSERT_TRUE(peer.focus(typing));
    auto keyboardWithTheUser
        = [&] { return peer.inputFocus() == typing && (!peer.managed() || peer.activeWindow() == typing); };
    AppProcess app(INKVANE_PROGRAM, home);
    ASSERT_TRUE(app.waitForLine("Showing drawing window Drawing Window 1 at fullscreen")) << app.output();
    xcb_window_t const overlay0 = peer.findWindow("Drawing Window 0");
    xcb_window_t const overlay1 = peer.findWindow("Drawing Window 1");
    ASSERT_TRUE(overlay0 && overlay1);
    EXPECT_TRUE(keyboardWithTheUser()) << "the start took the keyboard";

    struct Case {
        int digit;
        char const* waiting;
        bool escape; // else a region is dragged
        char const* ended;
    };
    Case const cases[] = {
        {2, "[Main] Mode 2: Tool mode active", true, "[WindowV2State] Screenshot mode cancelled"},
        {5, "[Main] Mode 5: Ready for selection", true, "[WindowV2State] Screenshot mode cancelled"},
        {2, "[Main] Mode 2: Tool mode active", false, "[ScreenshotService] Cropped screenshot saved: "},
    };
    inkvane::testing::PeerClient keyboard;
    for (Case const& c : cases) {
        SCOPED_TRACE("hotkey " + std::to_string(c.digit) + (c.escape ? " then Escape" : " then a region"));
        std::size_t const from = app.lineCount();
        keyboard.pressHotkey(c.digit);
        ASSERT_TRUE(app.waitForLine(c.waiting, from)) << app.output();
        EXPECT_TRUE(inkvane::testing::eventually([&] {
            xcb_window_t const focus = peer.inputFocus();
            return focus == overlay0 || focus == overlay1;
        })) << "the selection did not take the keyboard";
        if (c.escape) {
            keyboard.tap({}, XK_Escape);
        } else {
            keyboard.movePointer(100, 500);
            keyboard.pressButton();
            keyboard.movePointer(250, 580);
            keyboard.movePointer(400, 650);
            keyboard.releaseButton();
        }
        ASSERT_TRUE(app.waitForLine(c.ended, from)) << app.output();
        EXPECT_TRUE(inkvane::testing::eventually(keyboardWithTheUser)) << "the keyboard was not given back";
    }
}

// A selection's overlay takes the pointer before it takes the keyboard: a drag started as soon as the keyboard is
// taken must not pass through to the desktop. The server tells a client of input region changes and focus changes in
// the order it carries out the requests, so the order holds every time, however fast the drag would follow.
TEST_P(HotkeyX11, ASelectionTakesThePointerBeforeTheKeyboard)
{
    if (GetParam() == Desktop::bare)
        GTEST_SKIP() << "without a compositing manager an input-only window takes the pointer for the overlay";
    inkvane::testing::XPeer peer;
    xcb_window_t const typing = peer.openWindow(PixelRect::fromXYWH(1200, 600, 400, 300), "typing");
    ASSERT_TRUE(peer.focus(typing));
    AppProcess app(INKVANE_PROGRAM, home);
    ASSERT_TRUE(app.waitForLine("Showing drawing window Drawing Window 0 at fullscreen")) << app.output();
    xcb_window_t const overlay = peer.findWindow("Drawing Window 0");
    ASSERT_TRUE(overlay);
    auto* c = peer.xcb();
    std::uint8_t const shapeEvents = xcb_get_extension_data(c, &xcb_shape_id)->first_event;
    std::uint32_t const focusChanges = XCB_EVENT_MASK_FOCUS_CHANGE;
    xcb_change_window_attributes(c, overlay, XCB_CW_EVENT_MASK, &focusChanges);
    xcb_shape_select_input(c, overlay, 1);
    peer.sync();

    inkvane::testing::PeerClient keyboard;
    keyboard.pressHotkey(2);
    ASSERT_TRUE(app.waitForLine("[Main] Mode 2: Tool mode active")) << app.output();
    // The overlay lets clicks through until the selection: its input region is empty at first.
    bool takesPointer = false, tookKeyboard = false, pointerAtThatMoment = false;
    ASSERT_TRUE(inkvane::testing::eventually([&] {
        peer.sync();
        while (auto* e = xcb_poll_for_event(c)) {
            std::uint8_t const type = e->response_type & 0x7f;
            if (type == shapeEvents + XCB_SHAPE_NOTIFY) {
                auto const* shape = reinterpret_cast<xcb_shape_notify_event_t const*>(e);
                if (shape->shape_kind == XCB_SHAPE_SK_INPUT && shape->affected_window == overlay)
                    takesPointer = !shape->shaped || (shape->extents_width > 0 && shape->extents_height > 0);
            } else if (type == XCB_FOCUS_IN && !tookKeyboard
                && reinterpret_cast<xcb_focus_in_event_t const*>(e)->event == overlay) {
                tookKeyboard = true;
                pointerAtThatMoment = takesPointer;
            }
            std::free(e);
        }
        return tookKeyboard;
    })) << "the selection did not take the keyboard";
    EXPECT_TRUE(pointerAtThatMoment) << "the overlay took the keyboard while it still let clicks through";
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, HotkeyX11, ::testing::Values(Desktop::bare, Desktop::managed), inkvane::testing::desktopParamName);

} // namespace
