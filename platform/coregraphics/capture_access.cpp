#include "platform/coregraphics/capture_access.hpp"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace inkvane::coregraphics {

namespace {

// -1: no override, 0: denied, 1: granted.
std::atomic<int> g_override {-1};

bool granted()
{
    if (int const o = g_override.load(); o >= 0)
        return o == 1;
    char const* env = std::getenv("INKVANE_SCREEN_CAPTURE_ACCESS");
    return !(env && std::strcmp(env, "denied") == 0);
}

} // namespace

bool preflightScreenCaptureAccess() { return granted(); }

bool requestScreenCaptureAccess() { return granted(); }

void setScreenCaptureAccessOverride(std::optional<bool> value) { g_override.store(value ? (*value ? 1 : 0) : -1); }

} // namespace inkvane::coregraphics
