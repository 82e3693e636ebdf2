#include "keychord.h"

#include "platform/x11/session.hpp"
#include "testing/command_output.hpp"
#include "testing/exported_symbols.hpp"

#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

using inkvane::testing::outputOf;

} // namespace

TEST(Keychord, ExportsExactlyItsFiveFunctions)
{
    std::string const path = inkvane::testing::sharedObjectOf(reinterpret_cast<void const*>(&keychord_init));
    EXPECT_EQ(inkvane::testing::exportedSymbols(path),
        (std::vector<std::string> {"keychord_init", "keychord_register_hotkey", "keychord_set_callback",
            "keychord_unregister_all", "keychord_unregister_hotkey"}));
}

TEST(Keychord, WithoutADisplayTheHandlerCannotBeInstalled)
{
    inkvane::x11::forceHeadless();
    EXPECT_EQ(keychord_init(), -1);
    EXPECT_EQ(keychord_register_hotkey(1, 18, 0xB00), -1);
    EXPECT_EQ(keychord_unregister_hotkey(1), 0);
    keychord_unregister_all();
}

TEST(Keychord, PlainCProgramWithoutADisplay)
{
    EXPECT_EQ(outputOf("env -u DISPLAY " KEYCHORD_PROBE " " KEYCHORD_LIBRARY), "init -1 register -1\n");
}
