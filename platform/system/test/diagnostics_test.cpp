#include "platform/system/diagnostics.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

TEST(Diagnostics, TopicsAreNamedInAListOrAllAtOnce)
{
    struct Case {
        char const* setting; // null: unset
        bool capture;
    };
    Case const cases[] = {
        {nullptr, false},
        {"", false},
        {"capture", true},
        {"x11,capture", true},
        {"capture,x11", true},
        {"all", true},
        {"captures", false},
        {"x11,,cap", false},
    };
    for (auto const& c : cases) {
        if (c.setting)
            setenv("INKVANE_DEBUG", c.setting, 1);
        else
            unsetenv("INKVANE_DEBUG");
        EXPECT_EQ(inkvane::system::diagnosticsOn("capture"), c.capture) << (c.setting ? c.setting : "unset");
    }
    unsetenv("INKVANE_DEBUG");
}
