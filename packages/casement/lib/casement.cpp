// The synchronous half of the Casement facade: bound calls, out-parameters and native strings.
#include "packages/casement/lib/casement.hpp"

#include "engine/foundation/text_form.hpp"

#include "platform/system/utf8.hpp"

#include <cstdio>
#include <cstring>
#include <exception>

namespace inkvane {

namespace {

constexpr std::size_t kMaxCStringBytes = 10'000;

} // namespace

std::string CasementDisplayInfo::toString() const
{
    return "DisplayInfo(x: " + doubleText(x) + ", y: " + doubleText(y) + ", " + doubleText(width) + "x"
        + doubleText(height) + ", work: " + doubleText(workWidth) + "x" + doubleText(workHeight)
        + ", scale: " + doubleText(scale) + ", primary: " + boolText(isPrimary) + ")";
}

Casement& Casement::instance()
{
    static Casement& casement = *new Casement; // native callbacks may still arrive while the process exits
    return casement;
}

std::string Casement::convertCStringToString(char const* text)
{
    if (!text)
        return "";
    try {
        return system::sanitizeUtf8(std::string_view(text, strnlen(text, kMaxCStringBytes)));
    } catch (std::exception const& e) {
        std::fprintf(stderr, "Casement: Failed to decode CString: %s\n", e.what());
        return "";
    }
}

std::string Casement::getTitle(std::int64_t window)
{
    if (!isReady())
        return "";
    std::int32_t const length = m_bindings->casement_get_title(window, nullptr, 0);
    if (length < 1)
        return "";
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '\0');
    m_bindings->casement_get_title(window, buffer.data(), length + 1);
    buffer.back() = '\0'; // whatever Casement wrote, the reader stops inside the buffer
    return convertCStringToString(buffer.data());
}

std::optional<Casement::Frame> Casement::getFrame(std::int64_t window)
{
    if (!isReady())
        return std::nullopt;
    Frame frame {};
    if (m_bindings->casement_get_frame(window, &frame[0], &frame[1], &frame[2], &frame[3]) != 0)
        return std::nullopt;
    return frame;
}

int Casement::getDisplayCount() { return isReady() ? m_bindings->casement_get_display_count() : 0; }

std::optional<CasementDisplayInfo> Casement::getDisplayInfo(int displayIndex)
{
    if (!isReady())
        return std::nullopt;
    CasementDisplayInfo info;
    double workX = 0;
    double workY = 0;
    std::int32_t isPrimary = 0;
    std::int32_t const status = m_bindings->casement_get_display_info(displayIndex, &info.x, &info.y, &info.width,
        &info.height, &workX, &workY, &info.workWidth, &info.workHeight, &info.scale, &isPrimary);
    if (status != 0)
        return std::nullopt;
    info.isPrimary = isPrimary != 0;
    return info;
}

std::optional<CasementDisplayInfo> Casement::getPrimaryDisplay()
{
    int const count = getDisplayCount();
    for (int i = 0; i < count; ++i) {
        if (auto info = getDisplayInfo(i); info && info->isPrimary)
            return info;
    }
    return std::nullopt;
}

int Casement::getWindowDisplay(std::int64_t window)
{
    return isReady() ? m_bindings->casement_get_window_display(window) : 0;
}

std::int64_t Casement::getMainWindow() { return isReady() ? m_bindings->casement_get_main_window() : -1; }

std::int64_t Casement::getFlutterViewId(std::int64_t window)
{
    return isReady() ? m_bindings->casement_get_flutter_view_id(window) : -1;
}

std::vector<std::int64_t> Casement::getTrackedWindows()
{
    if (!isReady())
        return {};
    std::int32_t const capacity = m_bindings->casement_get_tracked_windows(nullptr, 0);
    if (capacity < 1)
        return {};
    std::vector<std::int64_t> buffer(static_cast<std::size_t>(capacity), 0);
    std::int32_t const written = m_bindings->casement_get_tracked_windows(buffer.data(), capacity);
    if (written < 1)
        return {};
    // Casement writes at most capacity entries; a window closed in between makes the second count smaller.
    buffer.resize(std::min<std::size_t>(buffer.size(), static_cast<std::size_t>(written)));
    return buffer;
}

int Casement::startMouseTracking(std::int64_t window)
{
    return isReady() ? m_bindings->casement_start_mouse_tracking(window) : -1;
}

void Casement::stopMouseTracking()
{
    if (isReady())
        m_bindings->casement_stop_mouse_tracking();
}

void Casement::setMouseThrottle(int milliseconds)
{
    if (isReady())
        m_bindings->casement_set_mouse_throttle(milliseconds);
}

void Casement::setAlpha(std::int64_t window, double alpha)
{
    if (isReady())
        m_bindings->casement_set_alpha(window, static_cast<float>(alpha));
}

void Casement::setFrame(std::int64_t window, double x, double y, double width, double height)
{
    if (isReady())
        m_bindings->casement_set_frame(window, x, y, width, height);
}

void Casement::setPosition(std::int64_t window, double x, double y)
{
    if (isReady())
        m_bindings->casement_set_position(window, x, y);
}

void Casement::center(std::int64_t window, int screenIndex)
{
    if (isReady())
        m_bindings->casement_center(window, screenIndex);
}

void Casement::setResizable(std::int64_t window, bool resizable)
{
    if (isReady())
        m_bindings->casement_set_resizable(window, resizable ? 1 : 0);
}

void Casement::setShadow(std::int64_t window, bool hasShadow)
{
    if (isReady())
        m_bindings->casement_set_shadow(window, hasShadow ? 1 : 0);
}

void Casement::setWindowEffect(std::int64_t window, int effect)
{
    if (isReady())
        m_bindings->casement_set_window_effect(window, effect, 0);
}

void Casement::setAlwaysOnTop(std::int64_t window, bool onTop, bool fullscreenCompatible)
{
    if (isReady())
        m_bindings->casement_set_always_on_top(window, onTop ? 1 : 0, fullscreenCompatible ? 1 : 0);
}

void Casement::setWindowLevel(std::int64_t window, int level)
{
    if (isReady())
        m_bindings->casement_set_window_level(window, level);
}

void Casement::setIgnoresMouseEvents(std::int64_t window, bool ignores)
{
    if (isReady())
        m_bindings->casement_set_ignores_mouse_events(window, ignores ? 1 : 0);
}

namespace {

// The hiding settings are best effort: a library without them still runs the program.
template <typename Call> void swallowingErrors(Call call)
{
    try {
        call();
    } catch (...) {
    }
}

} // namespace

void Casement::setHideFromTaskbar(std::int64_t window, bool hide)
{
    if (isReady())
        swallowingErrors([&] { m_bindings->casement_set_hide_from_taskbar(window, hide ? 1 : 0); });
}

void Casement::setHideFromTabBar(std::int64_t window, bool hide)
{
    if (isReady())
        swallowingErrors([&] { m_bindings->casement_set_hide_from_tab_bar(window, hide ? 1 : 0); });
}

void Casement::setHideFromSwitcher(std::int64_t window, bool hide)
{
    if (isReady())
        swallowingErrors([&] { m_bindings->casement_set_hide_from_switcher(window, hide ? 1 : 0); });
}

void Casement::makeTitlebarTransparent(std::int64_t window)
{
    if (isReady())
        m_bindings->casement_make_titlebar_transparent(window);
}

void Casement::makeFrameless(std::int64_t window)
{
    if (isReady())
        m_bindings->casement_make_frameless(window);
}

void Casement::forceRedraw(std::int64_t window)
{
    if (isReady())
        m_bindings->casement_force_redraw(window);
}

void Casement::orderFront(std::int64_t window)
{
    if (isReady())
        m_bindings->casement_order_front(window);
}

void Casement::makeActive(std::int64_t window)
{
    if (isReady())
        m_bindings->casement_make_active(window);
}

void Casement::startDrag(std::int64_t window)
{
    if (isReady())
        m_bindings->casement_start_drag(window);
}

} // namespace inkvane
