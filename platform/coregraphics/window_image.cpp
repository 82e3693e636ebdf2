#include "platform/coregraphics/window_image.hpp"

#include "platform/appkit/screen.hpp"
#include "platform/x11/session.hpp"
#include "platform/x11/window_list.hpp"

#include <algorithm>
#include <cstring>

namespace inkvane::coregraphics {

namespace {

constexpr std::uint32_t kPlainDesktop = 0xFF000000u;

// The window's pixels placed inside area (both in root pixels); transparent where the window is not.
std::shared_ptr<Image> placeWindow(
    std::shared_ptr<x11::CapturedPixels> pixels, x11::TopLevelWindow const& w, PixelRect const& area)
{
    if (w.rect == area)
        return std::make_shared<Image>(std::move(pixels));
    auto placed = x11::CapturedPixels::filled(area.width(), area.height(), 0);
    if (!placed)
        return nullptr;
    int const left = std::max(area.x(), w.rect.x());
    int const right = std::min(area.right(), w.rect.x() + pixels->width());
    for (int y = std::max(area.y(), w.rect.y());
         right > left && y < std::min(area.bottom(), w.rect.y() + pixels->height()); ++y) {
        std::memcpy(placed->data() + static_cast<std::size_t>(y - area.y()) * placed->stride()
                + static_cast<std::size_t>(left - area.x()) * 4,
            pixels->data() + static_cast<std::size_t>(y - w.rect.y()) * pixels->stride()
                + static_cast<std::size_t>(left - w.rect.x()) * 4,
            static_cast<std::size_t>(right - left) * 4);
    }
    return std::make_shared<Image>(std::move(placed));
}

} // namespace

std::shared_ptr<Image> windowListCreateImage(
    appkit::Rect screenBounds, std::uint32_t listOption, WindowId windowId, std::uint32_t /*imageOption*/)
{
    auto const area = appkit::DisplaySpace::current().topLeftToPixels(screenBounds);
    if (area.width() <= 0 || area.height() <= 0)
        return nullptr;
    bool const oneWindow = (listOption & kWindowListOptionIncludingWindow) != 0;
    if (!x11::hasDisplay())
        return oneWindow ? nullptr : Image::filled(area.width(), area.height(), kPlainDesktop);
    if (oneWindow) {
        auto const window = x11::queryTopLevel(windowId);
        if (!window)
            return nullptr;
        auto pixels = x11::composeWindow(window->frame);
        return pixels ? placeWindow(std::move(pixels), *window, area) : nullptr;
    }
    auto pixels = x11::composeDesktop(area, {}, false);
    return pixels ? std::make_shared<Image>(std::move(pixels)) : nullptr;
}

} // namespace inkvane::coregraphics

namespace inkvane::coregraphics {

void prepareWindowImages()
{
    if (x11::hasDisplay())
        x11::prepareCapture();
}

WindowServerHold::WindowServerHold()
{
    if (x11::hasDisplay())
        m_hold.emplace();
}

WindowServerHold::~WindowServerHold() = default;

void releaseWindowImageMemory()
{
    if (x11::hasDisplay())
        x11::releaseCaptureMemory();
}

} // namespace inkvane::coregraphics
