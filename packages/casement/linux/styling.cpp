#include "casement.h"
#include "mouse_tracking.hpp"
#include "registry.hpp"
#include "show_interception.hpp"

#include "platform/appkit/application.hpp"
#include "platform/appkit/screen.hpp"
#include "platform/system/system_info.hpp"
#include "platform/system/utf8.hpp"

#include <cfloat>
#include <cstring>

using namespace casement;
using inkvane::appkit::Rect;
using inkvane::appkit::Screen;
using inkvane::appkit::Size;
namespace style = inkvane::appkit::style;

namespace {

void writeRect(Rect const& r, double* x, double* y, double* w, double* h)
{
    if (x)
        *x = r.x;
    if (y)
        *y = r.y;
    if (w)
        *w = r.width;
    if (h)
        *h = r.height;
}

// The display chosen by index, else the one holding the window, else the main display.
std::shared_ptr<Screen> chooseScreen(Window const& window, int32_t index)
{
    auto screens = Screen::screens();
    if (index >= 0 && index < static_cast<int32_t>(screens.size()))
        return screens[index];
    if (auto s = window.screen())
        return s;
    return Screen::mainScreen();
}

int32_t readSize(int64_t windowNumber, Size (Window::*size)() const, double* outWidth, double* outHeight)
{
    auto window = findWindow(windowNumber);
    if (!window)
        return -1;
    Size s = (*window.*size)();
    writeRect({0, 0, s.width, s.height}, nullptr, nullptr, outWidth, outHeight);
    return 0;
}

bool notPositive(double v)
{
    return v <= 0; // false for NaN
}

} // namespace

extern "C" {

CASEMENT_API int32_t casement_get_title(int64_t windowNumber, char* buffer, int32_t bufferSize)
{
    auto window = findWindow(windowNumber);
    if (!window)
        return -1;
    std::string title = window->title();
    if (inkvane::system::sanitizeUtf8(title) != title) {
        // No UTF-8 form: an empty string, written only into a buffer that has room for it.
        if (buffer && bufferSize >= 1)
            buffer[0] = '\0';
        return 0;
    }
    std::size_t len = std::strlen(title.c_str());
    if (buffer && bufferSize >= 1) {
        std::size_t k = std::min(len, static_cast<std::size_t>(bufferSize) - 1);
        std::memcpy(buffer, title.data(), k);
        buffer[k] = '\0';
    }
    return static_cast<int32_t>(std::min<std::size_t>(len, INT32_MAX));
}

CASEMENT_API int32_t casement_set_title(int64_t windowNumber, char const* title)
{
    auto window = findWindow(windowNumber);
    if (!window || !title)
        return -1;
    window->setTitle(title);
    return 0;
}

CASEMENT_API int32_t casement_make_titlebar_transparent(int64_t windowNumber)
{
    return postChange(windowNumber, [](Window& w) {
        w.setTitlebarAppearsTransparent(true);
        w.setTitleVisibility(1);
        w.setStyleMask(w.styleMask() | style::fullSizeContentView);
        hideWindowButtons(w);
    });
}

CASEMENT_API int32_t casement_set_titlebar_appears_transparent(int64_t windowNumber, int32_t transparent)
{
    return postChange(windowNumber, [on = transparent != 0](Window& w) { w.setTitlebarAppearsTransparent(on); });
}

CASEMENT_API int32_t casement_hide_title(int64_t windowNumber)
{
    return postChange(windowNumber, [](Window& w) { w.setTitleVisibility(1); });
}

CASEMENT_API int32_t casement_set_fullsize_content_view(int64_t windowNumber)
{
    return postChange(windowNumber, [](Window& w) { w.setStyleMask(w.styleMask() | style::fullSizeContentView); });
}

CASEMENT_API int32_t casement_hide_window_buttons(int64_t windowNumber)
{
    return postChange(windowNumber, [](Window& w) { hideWindowButtons(w); });
}

CASEMENT_API int32_t casement_set_alpha(int64_t windowNumber, float alpha)
{
    // Decided now, in the caller's order with its shows, not when the change runs.
    if (WindowPointer window = findWindow(windowNumber); window && !noteOpacitySet(*window, static_cast<double>(alpha)))
        return 0;
    return postChange(windowNumber, [alpha](Window& w) { w.setAlphaValue(static_cast<double>(alpha)); });
}

CASEMENT_API int32_t casement_set_frame(int64_t windowNumber, double x, double y, double width, double height)
{
    return postChange(windowNumber, [=](Window& w) { w.setFrame({x, y, width, height}, true); });
}

CASEMENT_API int32_t casement_get_frame(
    int64_t windowNumber, double* outX, double* outY, double* outWidth, double* outHeight)
{
    auto window = findWindow(windowNumber);
    if (!window)
        return -1;
    writeRect(window->frame(), outX, outY, outWidth, outHeight);
    return 0;
}

CASEMENT_API int32_t casement_set_position(int64_t windowNumber, double x, double y)
{
    return postChange(windowNumber, [=](Window& w) {
        Rect f = w.frame();
        w.setFrame({x, y, f.width, f.height}, true);
    });
}

CASEMENT_API int32_t casement_set_size(int64_t windowNumber, double width, double height)
{
    return postChange(windowNumber, [=](Window& w) {
        Rect f = w.frame();
        w.setFrame({f.x, f.y, width, height}, true);
    });
}

CASEMENT_API int32_t casement_center(int64_t windowNumber, int32_t screenIndex)
{
    return postChange(windowNumber, [screenIndex](Window& w) {
        auto screen = chooseScreen(w, screenIndex);
        if (!screen)
            return;
        Rect v = screen->visibleFrame();
        Rect f = w.frame();
        w.setFrame({v.x + (v.width - f.width) * 0.5, v.y + (v.height - f.height) * 0.5, f.width, f.height}, true);
    });
}

CASEMENT_API int32_t casement_force_redraw(int64_t windowNumber)
{
    auto window = findWindow(windowNumber);
    if (!window)
        return -1;
    Rect f = window->frame();
    inkvane::dispatch::mainAsync([window, f] {
        window->setFrame({f.x, f.y, f.width + 1, f.height + 1}, true);
        window->setFrame(f, true);
    });
    return 0;
}

CASEMENT_API int32_t casement_set_min_size(int64_t windowNumber, double width, double height)
{
    Size size = notPositive(width) && notPositive(height) ? Size {0, 0} : Size {width, height};
    return postChange(windowNumber, [size](Window& w) { w.setMinSize(size); });
}

CASEMENT_API int32_t casement_set_max_size(int64_t windowNumber, double width, double height)
{
    Size size = notPositive(width) && notPositive(height) ? Size {DBL_MAX, DBL_MAX} : Size {width, height};
    return postChange(windowNumber, [size](Window& w) { w.setMaxSize(size); });
}

CASEMENT_API int32_t casement_get_min_size(int64_t windowNumber, double* outWidth, double* outHeight)
{
    return readSize(windowNumber, &Window::minSize, outWidth, outHeight);
}

CASEMENT_API int32_t casement_get_max_size(int64_t windowNumber, double* outWidth, double* outHeight)
{
    return readSize(windowNumber, &Window::maxSize, outWidth, outHeight);
}

CASEMENT_API int32_t casement_set_resizable(int64_t windowNumber, int32_t resizable)
{
    return postChange(windowNumber, [on = resizable != 0](Window& w) {
        auto mask = w.styleMask();
        w.setStyleMask(on ? mask | style::resizable : mask & ~style::resizable);
    });
}

CASEMENT_API int32_t casement_move_offscreen(int64_t windowNumber)
{
    return postChange(windowNumber, [](Window& w) {
        Rect f = w.frame();
        w.setFrame({-99999.0, -99999.0, f.width, f.height}, false);
    });
}

CASEMENT_API int32_t casement_make_frameless(int64_t windowNumber)
{
    return postChange(windowNumber, [](Window& w) {
        w.setStyleMask(style::borderless);
        w.setMovableByWindowBackground(true);
    });
}

CASEMENT_API int32_t casement_make_titlebarless(int64_t windowNumber)
{
    return postChange(windowNumber, [](Window& w) {
        w.setStyleMask(w.styleMask() & ~style::titled);
        w.setStyleMask(w.styleMask() | style::resizable);
        w.setMovableByWindowBackground(true);
        hideWindowButtons(w);
    });
}

CASEMENT_API int32_t casement_set_shadow(int64_t windowNumber, int32_t hasShadow)
{
    return postChange(windowNumber, [on = hasShadow != 0](Window& w) { w.setHasShadow(on); });
}

CASEMENT_API int32_t casement_set_ignores_mouse_events(int64_t windowNumber, int32_t ignores)
{
    return postChange(windowNumber, [on = ignores != 0](Window& w) { w.setIgnoresMouseEvents(on); });
}

CASEMENT_API int32_t casement_start_drag(int64_t windowNumber)
{
    return postChange(windowNumber, [](Window& w) {
        auto& app = inkvane::appkit::Application::shared();
        if (auto current = app.currentEvent()) {
            w.performWindowDrag(*current);
            return;
        }
        auto last = lastMouseEvent();
        if (!last)
            return;
        // The synthesised press carries the recorded screen position in the window's own coordinates, and the
        // window's native number, as a press in that window would.
        Rect f = w.frame();
        auto event = inkvane::appkit::Event::mouseEvent(inkvane::appkit::EventType::leftMouseDown,
            {last->x - f.x, last->y - f.y}, 0, inkvane::system::uptime(), w.windowNumber(), 0, 1, 1.0);
        if (event)
            w.performWindowDrag(*event);
    });
}

CASEMENT_API int32_t casement_get_content_bounds(
    int64_t windowNumber, double* outX, double* outY, double* outWidth, double* outHeight)
{
    auto window = findWindow(windowNumber);
    if (!window)
        return -1;
    writeRect(window->contentRectForFrameRect(window->frame()), outX, outY, outWidth, outHeight);
    return 0;
}

CASEMENT_API int32_t casement_get_mouse_location(double* outX, double* outY)
{
    auto p = inkvane::appkit::Event::mouseLocation();
    writeRect({p.x, p.y, 0, 0}, outX, outY, nullptr, nullptr);
    return 0;
}

CASEMENT_API int32_t casement_get_windows_version(int32_t* outMajor, int32_t* outMinor)
{
    if (outMajor)
        *outMajor = 0;
    if (outMinor)
        *outMinor = 0;
    return 0;
}

} // extern "C"
