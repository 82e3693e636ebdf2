#pragma once

#include <compare>

// Facts about the emulated host system that the native libraries branch on.
namespace inkvane::system {

struct OsVersion {
    int major = 14;
    int minor = 0;
    int patch = 0;
    auto operator<=>(OsVersion const&) const = default;
};

// The emulated OS version: 14.0.0 unless INKVANE_OS_VERSION ("13.2.1", "12.3") or setOsVersion says otherwise.
OsVersion osVersion();
// Overrides the emulated version for this process (tests reach both sides of a version gate).
void setOsVersion(OsVersion version);
bool osAtLeast(int major, int minor = 0, int patch = 0);

// Seconds since an arbitrary fixed point (CLOCK_MONOTONIC), the "system uptime" of time stamps and throttles.
double uptime();
// Replaces the clock uptime() reads, for tests that step time by hand; null goes back to CLOCK_MONOTONIC.
void setUptimeClock(double (*clock)());

} // namespace inkvane::system
