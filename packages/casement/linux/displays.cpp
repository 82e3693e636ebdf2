#include "casement.h"
#include "registry.hpp"

#include "platform/appkit/screen.hpp"

using namespace casement;
using inkvane::appkit::Screen;

extern "C" {

CASEMENT_API int32_t casement_get_display_count(void) { return static_cast<int32_t>(Screen::screens().size()); }

CASEMENT_API int32_t casement_get_display_info(int32_t displayIndex, double* frameX, double* frameY, double* frameWidth,
    double* frameHeight, double* visibleX, double* visibleY, double* visibleWidth, double* visibleHeight, double* scale,
    int32_t* isPrimary)
{
    auto screens = Screen::screens();
    if (displayIndex < 0 || displayIndex >= static_cast<int32_t>(screens.size()))
        return -1;
    auto const& s = *screens[displayIndex];
    auto f = s.frame();
    auto v = s.visibleFrame();
    double* outs[] = {frameX, frameY, frameWidth, frameHeight, visibleX, visibleY, visibleWidth, visibleHeight, scale};
    double values[] = {f.x, f.y, f.width, f.height, v.x, v.y, v.width, v.height, s.backingScaleFactor()};
    for (int i = 0; i < 9; ++i) {
        if (outs[i])
            *outs[i] = values[i];
    }
    if (isPrimary)
        *isPrimary = displayIndex == 0 ? 1 : 0;
    return 0;
}

CASEMENT_API int32_t casement_get_window_display(int64_t windowNumber)
{
    auto window = findWindow(windowNumber);
    if (!window)
        return -1;
    auto screen = window->screen();
    if (!screen)
        return 0;
    auto screens = Screen::screens();
    for (std::size_t i = 0; i < screens.size(); ++i) {
        if (screens[i] == screen)
            return static_cast<int32_t>(i);
    }
    return 0;
}

} // extern "C"
