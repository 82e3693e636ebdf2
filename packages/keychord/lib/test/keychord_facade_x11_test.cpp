#include "packages/keychord/lib/keychord.hpp"

#include "engine/foundation/event_loop.hpp"
#include "testing/xtest_client.hpp"
#include "testing/xvfb_server.hpp"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using inkvane::Keychord;
using inkvane::KeychordEvent;

namespace {

using inkvane::testing::pressHotkey;

constexpr std::int32_t kCommandShiftOption = 0xB00;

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
