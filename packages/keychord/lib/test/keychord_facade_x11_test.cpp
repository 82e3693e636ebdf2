#include "packages/keychord/lib/keychord.hpp"

#include "engine/foundation/event_loop.hpp"
#include "testing/xvfb_server.hpp"

#include <cstdlib>
#include <string>
#include <vector>

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

using inkvane::Keychord;
using inkvane::KeychordEvent;

namespace {

constexpr std::int32_t kCommandShiftOption = 0xB00;

// Presses Control+Shift+Alt with a digit key through XTest, from a connection of the test's own.
void pressHotkey(int digit)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    xcb_window_t const root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    auto code = [&](xcb_keysym_t keysym) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        xcb_keycode_t const first = codes ? codes[0] : 0;
        std::free(codes);
        return first;
    };
    std::vector<xcb_keycode_t> const keys {code(XK_Control_L), code(XK_Shift_L), code(XK_Alt_L), code(XK_0 + digit)};
    for (auto key : keys)
        xcb_test_fake_input(connection, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, root, 0, 0, 0);
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
        xcb_test_fake_input(connection, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, root, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_key_symbols_free(symbols);
    xcb_disconnect(connection);
}

} // namespace

TEST(KeychordFacadeX11, PressesReachEveryListenerInPressOrder)
{
    inkvane::testing::XvfbServer server;
    ASSERT_TRUE(server.start()) << server.error();
    inkvane::setExecutableDirectory(INKVANE_TEST_BIN_DIR);
    auto& keychord = Keychord::instance();
    auto const codes = Keychord::screenshotHotkeyKeycodes();
    EXPECT_EQ(keychord.registerHotkey(1, codes.at(1), kCommandShiftOption), 0);
    EXPECT_EQ(keychord.registerHotkey(2, codes.at(2), kCommandShiftOption), 0);
    EXPECT_EQ(keychord.registerHotkey(2, codes.at(2), kCommandShiftOption), 0) << "a second registration replaces";

    std::vector<std::int32_t> first;
    std::vector<std::int32_t> second;
    keychord.events().listen([&](KeychordEvent const& e) { first.push_back(e.hotkeyId); });
    keychord.events().listen([&](KeychordEvent const& e) { second.push_back(e.hotkeyId); });
    pressHotkey(2);
    pressHotkey(1);
    pressHotkey(2);
    ASSERT_TRUE(inkvane::pumpUntil([&] { return second.size() == 3; })) << first.size() << " " << second.size();
    EXPECT_EQ(first, (std::vector<std::int32_t> {2, 1, 2}));
    EXPECT_EQ(second, first);
}
