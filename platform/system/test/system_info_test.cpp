#include "platform/system/system_info.hpp"

#include <gtest/gtest.h>

namespace system_info = inkvane::system;

TEST(SystemInfo, EmulatedVersionDefaultsTo14AndCanBeOverridden)
{
    EXPECT_EQ(system_info::osVersion(), (system_info::OsVersion {14, 0, 0}));
    EXPECT_TRUE(system_info::osAtLeast(13));
    system_info::setOsVersion({12, 3, 0});
    EXPECT_TRUE(system_info::osAtLeast(12, 3));
    EXPECT_FALSE(system_info::osAtLeast(13));
    system_info::setOsVersion({14, 0, 0});
}

TEST(SystemInfo, UptimeIsMonotonic)
{
    double a = system_info::uptime();
    double b = system_info::uptime();
    EXPECT_GT(a, 0);
    EXPECT_GE(b, a);
}
