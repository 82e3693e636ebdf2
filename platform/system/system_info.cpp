#include "platform/system/system_info.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace inkvane::system {

namespace {

OsVersion fromEnvironment()
{
    OsVersion v;
    if (char const* text = std::getenv("INKVANE_OS_VERSION")) {
        OsVersion parsed {0, 0, 0};
        if (std::sscanf(text, "%d.%d.%d", &parsed.major, &parsed.minor, &parsed.patch) >= 1)
            v = parsed;
    }
    return v;
}

// Packed major/minor/patch so reads from any thread see one whole version.
std::atomic<long long>& packed()
{
    static std::atomic<long long> value = [] {
        auto v = fromEnvironment();
        return (static_cast<long long>(v.major) << 32) | (v.minor << 16) | v.patch;
    }();
    return value;
}

} // namespace

OsVersion osVersion()
{
    long long p = packed().load();
    return {static_cast<int>(p >> 32), static_cast<int>((p >> 16) & 0xFFFF), static_cast<int>(p & 0xFFFF)};
}

void setOsVersion(OsVersion v)
{
    packed().store((static_cast<long long>(v.major) << 32) | ((v.minor & 0xFFFF) << 16) | (v.patch & 0xFFFF));
}

bool osAtLeast(int major, int minor, int patch) { return osVersion() >= OsVersion {major, minor, patch}; }

namespace {

std::atomic<double (*)()> g_uptimeClock {nullptr};

} // namespace

void setUptimeClock(double (*clock)()) { g_uptimeClock.store(clock); }

double uptime()
{
    if (auto* clock = g_uptimeClock.load(std::memory_order_relaxed))
        return clock();
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

} // namespace inkvane::system
