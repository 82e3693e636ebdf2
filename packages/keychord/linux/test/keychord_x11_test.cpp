#include "keychord.h"

#include "platform/dispatch/run_loop.hpp"
#include "platform/x11/connection.hpp"
#include "testing/command_output.hpp"
#include "testing/xtest_client.hpp"
#include "testing/xvfb_server.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

using namespace std::chrono_literals;
namespace dispatch = inkvane::dispatch;
namespace x11 = inkvane::x11;

namespace {

constexpr int32_t kCommandShiftOption = 0xB00;
constexpr int32_t kDigitKeyCodes[] = {29, 18, 19, 20, 21, 23}; // virtual key codes of the digits 0 to 5

std::vector<int32_t> g_pressed;
void recordPress(int32_t id) { g_pressed.push_back(id); }

} // namespace

class KeychordX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_server = new inkvane::testing::XvfbServer;
        ASSERT_TRUE(s_server->start(1280, 800)) << s_server->error();
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_EQ(keychord_init(), 0);
        keychord_set_callback(recordPress);
        g_pressed.clear();
    }
    void TearDown() override { keychord_unregister_all(); }

    // Waits until the callback has received the ids in want.
    static bool pressedBecomes(std::vector<int32_t> const& want)
    {
        return dispatch::runUntil([&] { return g_pressed.size() >= want.size(); }, 10s) && g_pressed == want;
    }
    // Hands every event the server has sent the library so far to its handlers.
    void settle()
    {
        m_client.sync();
        x11::Connection::shared()->sync();
        x11::Connection::shared()->dispatchPending();
    }

    static inkvane::testing::XvfbServer* s_server;
    inkvane::testing::PeerClient m_client;
};

inkvane::testing::XvfbServer* KeychordX11::s_server = nullptr;

TEST_F(KeychordX11, ControlShiftAltOneReachesTheCallback)
{
    ASSERT_EQ(keychord_register_hotkey(1, kDigitKeyCodes[1], kCommandShiftOption), 0);
    m_client.pressHotkey(1);
    EXPECT_TRUE(pressedBecomes({1}));
}

TEST_F(KeychordX11, FiresWhateverTheLockState)
{
    ASSERT_EQ(keychord_register_hotkey(5, kDigitKeyCodes[5], kCommandShiftOption), 0);
    for (xcb_keysym_t lock : {XK_Caps_Lock, XK_Num_Lock}) {
        SCOPED_TRACE(lock);
        g_pressed.clear();
        m_client.tap({}, lock); // locks on
        m_client.pressHotkey(5);
        m_client.tap({}, lock); // and off again
        EXPECT_TRUE(pressedBecomes({5}));
    }
}

TEST_F(KeychordX11, ComboTakenByAnotherClientIsRefusedAndDropsTheOldRegistration)
{
    ASSERT_TRUE(m_client.grabHotkey(2));
    EXPECT_EQ(keychord_register_hotkey(2, kDigitKeyCodes[2], kCommandShiftOption), -2);

    // Id 3 held digit 3; moving it onto the taken digit 2 fails and leaves it unregistered.
    ASSERT_EQ(keychord_register_hotkey(3, kDigitKeyCodes[3], kCommandShiftOption), 0);
    EXPECT_EQ(keychord_register_hotkey(3, kDigitKeyCodes[2], kCommandShiftOption), -2);
    ASSERT_EQ(keychord_register_hotkey(4, kDigitKeyCodes[4], kCommandShiftOption), 0);
    m_client.pressHotkey(3);
    m_client.pressHotkey(4);
    EXPECT_TRUE(pressedBecomes({4}));
}

TEST_F(KeychordX11, ReRegisteringAnIdReplacesItsHotkey)
{
    ASSERT_EQ(keychord_register_hotkey(1, kDigitKeyCodes[1], kCommandShiftOption), 0);
    ASSERT_EQ(keychord_register_hotkey(1, kDigitKeyCodes[2], kCommandShiftOption), 0);
    m_client.pressHotkey(1);
    m_client.pressHotkey(2);
    EXPECT_TRUE(pressedBecomes({1}));
    // The old combination is free again for other programs.
    EXPECT_TRUE(m_client.grabHotkey(1));
}

TEST_F(KeychordX11, NullCallbackCallsNothingAndKeepsTheRegistration)
{
    ASSERT_EQ(keychord_register_hotkey(1, kDigitKeyCodes[1], kCommandShiftOption), 0);
    keychord_set_callback(nullptr);
    m_client.pressHotkey(1);
    settle();
    keychord_set_callback(recordPress);
    m_client.pressHotkey(1);
    EXPECT_TRUE(pressedBecomes({1}));
}

TEST_F(KeychordX11, UnregisteredHotkeysStaySilentAndCanBeRegisteredAgain)
{
    EXPECT_EQ(keychord_init(), 0);
    EXPECT_EQ(keychord_unregister_hotkey(99), 0);
    ASSERT_EQ(keychord_register_hotkey(1, kDigitKeyCodes[1], kCommandShiftOption), 0);
    ASSERT_EQ(keychord_register_hotkey(2, kDigitKeyCodes[2], kCommandShiftOption), 0);
    ASSERT_EQ(keychord_register_hotkey(3, kDigitKeyCodes[3], kCommandShiftOption), 0);
    EXPECT_EQ(keychord_unregister_hotkey(1), 0);
    m_client.pressHotkey(1);
    m_client.pressHotkey(2);
    EXPECT_TRUE(pressedBecomes({2}));

    keychord_unregister_all();
    g_pressed.clear();
    m_client.pressHotkey(2);
    m_client.pressHotkey(3);
    settle();
    EXPECT_TRUE(g_pressed.empty());
    ASSERT_EQ(keychord_register_hotkey(3, kDigitKeyCodes[3], kCommandShiftOption), 0);
    m_client.pressHotkey(3);
    EXPECT_TRUE(pressedBecomes({3}));
}

TEST_F(KeychordX11, FollowsTheDigitToItsNewKeyAfterAKeymapChange)
{
    ASSERT_EQ(keychord_register_hotkey(1, kDigitKeyCodes[1], kCommandShiftOption), 0);
    xcb_keycode_t const moved = m_client.moveKeysym(XK_1);
    ASSERT_NE(moved, 0);
    settle();
    m_client.tapCode({XK_Control_L, XK_Shift_L, XK_Alt_L}, moved);
    EXPECT_TRUE(pressedBecomes({1}));
}

TEST_F(KeychordX11, PlainCProgramLoadsTheLibraryAlone)
{
    EXPECT_EQ(inkvane::testing::outputOf(KEYCHORD_PROBE " " KEYCHORD_LIBRARY), "init 0 register 0\n");
}
