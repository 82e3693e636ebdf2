// Initialisation, disposal, the last error and the screen-capture permission.
#include "glimpser_state.hpp"

#include "platform/appkit/workspace.hpp"
#include "platform/coregraphics/capture_access.hpp"
#include "platform/coregraphics/display.hpp"
#include "platform/coregraphics/window_image.hpp"

#include <cstdlib>
#include <cstring>

using inkvane::glimpser::guarded;
using inkvane::glimpser::state;

namespace {

constexpr char kSettingsUrl[] = "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture";

} // namespace

extern "C" {

GLIMPSER_API int32_t capture_is_access_allowed(void)
{
    return inkvane::coregraphics::preflightScreenCaptureAccess() ? 1 : 0;
}

GLIMPSER_API int32_t capture_request_access(void)
{
    return inkvane::coregraphics::requestScreenCaptureAccess() ? 1 : 0;
}

GLIMPSER_API int32_t capture_open_settings(void)
{
    return guarded(0, [] {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        auto url = inkvane::appkit::Url::fromString(kSettingsUrl);
        if (!url) {
            s.fail("Failed to create settings URL");
            return 0;
        }
        inkvane::appkit::Workspace::shared().openUrl(*url);
        return 1;
    });
}

GLIMPSER_API int32_t capture_init(void)
{
    return guarded(-2, [] {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        if (s.initialised)
            return 0;
        if (inkvane::coregraphics::mainDisplayId() == 0) {
            s.fail("No display available");
            return -2;
        }
        // From now on the server keeps covered windows' pixels, so later images of them are whole.
        inkvane::coregraphics::prepareWindowImages();
        s.initialised = true;
        s.error.clear();
        return 0;
    });
}

GLIMPSER_API void capture_dispose(void)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.releaseFrame();
    inkvane::coregraphics::releaseWindowImageMemory();
    s.releaseList();
    s.window = {};
    s.initialised = false;
    s.error.clear();
}

GLIMPSER_API char* capture_get_error(void)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    char* copy = static_cast<char*>(std::malloc(s.error.size() + 1));
    if (copy)
        std::memcpy(copy, s.error.c_str(), s.error.size() + 1);
    return copy;
}

GLIMPSER_API void capture_release_frame(void)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.releaseFrame();
}

} // extern "C"
