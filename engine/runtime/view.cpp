#include "engine/runtime/view.hpp"

#include "engine/foundation/event_loop.hpp"
#include "engine/painting/canvas.hpp"
#include "engine/painting/surface.hpp"
#include "engine/runtime/frame_scheduler.hpp"

#include "platform/appkit/screen.hpp"
#include "platform/appkit/window.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace inkvane {

struct EngineView::Raster {
    Surface surface;
    Raster(int width, int height) : surface(width, height) {}
};

namespace {

std::vector<EngineView*>& liveViews()
{
    static std::vector<EngineView*>& views = *new std::vector<EngineView*>;
    return views;
}

struct PixelBox {
    int left, top, right, bottom;
    bool empty() const { return left >= right || top >= bottom; }
};

PixelBox toPixels(Rect r, double ratio, int width, int height)
{
    return {std::clamp(static_cast<int>(std::floor(r.left * ratio)), 0, width),
        std::clamp(static_cast<int>(std::floor(r.top * ratio)), 0, height),
        std::clamp(static_cast<int>(std::ceil(r.right * ratio)), 0, width),
        std::clamp(static_cast<int>(std::ceil(r.bottom * ratio)), 0, height)};
}

// The smallest box inside area whose pixels differ between the surface and the image last presented; empty when
// none does.
PixelBox changedPixels(Surface const& surface, appkit::PixelImage const& shown, PixelBox area)
{
    PixelBox box{area.right, area.bottom, area.left, area.top};
    auto const* base = surface.data();
    int const stride = surface.stride();
    for (int y = area.top; y < area.bottom; ++y) {
        auto const* now = reinterpret_cast<std::uint32_t const*>(base + static_cast<std::size_t>(stride) * y);
        auto const* before = &shown.pixels[static_cast<std::size_t>(y) * shown.width];
        std::size_t const bytes = static_cast<std::size_t>(area.right - area.left) * 4;
        if (std::memcmp(now + area.left, before + area.left, bytes) == 0)
            continue;
        int first = area.left;
        while (now[first] == before[first])
            ++first;
        int last = area.right - 1;
        while (now[last] == before[last])
            --last;
        box.left = std::min(box.left, first);
        box.right = std::max(box.right, last + 1);
        box.top = std::min(box.top, y);
        box.bottom = y + 1;
    }
    return box;
}

} // namespace

EngineView::EngineView(std::int64_t viewId, std::weak_ptr<appkit::Window> window)
    : m_viewId(viewId)
    , m_window(std::move(window))
{
    liveViews().push_back(this);
    updateMetrics();
}

EngineView::~EngineView()
{
    std::erase(liveViews(), this);
}

std::vector<EngineView*> EngineView::views()
{
    return liveViews();
}

EngineView* EngineView::byId(std::int64_t viewId)
{
    for (EngineView* view : liveViews()) {
        if (view->m_viewId == viewId)
            return view;
    }
    return nullptr;
}

int EngineView::pixelWidth() const
{
    return static_cast<int>(std::lround(m_size.width * m_devicePixelRatio));
}

int EngineView::pixelHeight() const
{
    return static_cast<int>(std::lround(m_size.height * m_devicePixelRatio));
}

std::shared_ptr<appkit::Window> EngineView::window() const
{
    return m_attached ? m_window.lock() : nullptr;
}

void EngineView::markNeedsPaint()
{
    markNeedsPaint(Rect::fromLTWH(0, 0, m_size.width, m_size.height));
}

void EngineView::markNeedsPaint(Rect region)
{
    if (!m_attached || region.isEmpty())
        return;
    m_dirty = m_dirty ? m_dirty->expandToInclude(region) : region;
    FrameScheduler::instance().scheduleFrame();
}

void EngineView::setCursor(SystemMouseCursor cursor)
{
    if (cursor == m_cursor)
        return;
    m_cursor = cursor;
    applyCursor();
}

void EngineView::applyCursor()
{
    auto window = this->window();
    if (!window)
        return;
    // The window's shapes, in the order of SystemMouseCursor.
    static constexpr appkit::CursorKind kShapes[] = {appkit::CursorKind::arrow, appkit::CursorKind::none,
        appkit::CursorKind::move, appkit::CursorKind::pointingHand, appkit::CursorKind::iBeam};
    window->setCursor(kShapes[static_cast<int>(m_cursor)]);
}

void EngineView::setBackgroundColor(Color color)
{
    if (color == m_background)
        return;
    m_background = color;
    markNeedsPaint();
}

// The view fills the window's client area, which on X is the whole frame (the window manager draws any title bar
// outside it).
void EngineView::updateMetrics()
{
    auto window = m_window.lock();
    if (!window || !m_attached)
        return;
    appkit::Rect const frame = window->frame();
    Size const size{std::max(frame.width, 0.0), std::max(frame.height, 0.0)};
    double const ratio = appkit::Screen::scale();
    if (size == m_size && ratio == m_devicePixelRatio)
        return;
    m_size = size;
    m_devicePixelRatio = ratio;
    m_raster.reset();
    markNeedsPaint();
    if (m_onMetricsChanged)
        m_onMetricsChanged();
}

void EngineView::setWindow(std::weak_ptr<appkit::Window> window)
{
    if (!m_attached)
        return;
    m_window = std::move(window);
    applyCursor();
    updateMetrics();
    markNeedsPaint();
}

void EngineView::detach()
{
    m_attached = false;
    m_dirty.reset();
    m_raster.reset();
}

void EngineView::render()
{
    if (!m_dirty)
        return;
    Rect const region = *m_dirty;
    m_dirty.reset();
    auto window = m_window.lock();
    int const width = pixelWidth(), height = pixelHeight();
    if (!window || !m_attached || width <= 0 || height <= 0)
        return;
    PixelBox area = toPixels(region, m_devicePixelRatio, width, height);
    if (!m_raster) {
        m_raster = std::make_unique<Raster>(width, height);
        area = {0, 0, width, height};
    }
    if (area.empty())
        return;
    Surface& surface = m_raster->surface;
    bool const whole = area.left == 0 && area.top == 0 && area.right == width && area.bottom == height;
    {
        if (whole)
            surface.clear(m_background);
        Canvas canvas(surface);
        Rect const pixels = Rect::fromLTRB(area.left, area.top, area.right, area.bottom);
        if (!whole) {
            canvas.clipRect(pixels);
            canvas.clearRect(pixels);
            if (m_background.alpha() != 0) {
                Paint fill;
                fill.color = m_background;
                canvas.drawRect(pixels, fill);
            }
        }
        canvas.scale(m_devicePixelRatio, m_devicePixelRatio);
        if (m_onPaint) {
            try {
                m_onPaint(canvas, m_size);
            } catch (...) {
                reportError("Paint failed", std::current_exception());
            }
        }
    }
    std::optional<x11::PixelRect> damage;
    {
        auto shown = window->contents();
        if (shown && shown->width == width && shown->height == height) {
            PixelBox changed = changedPixels(surface, *shown, area);
            if (changed.empty())
                return;
            damage = x11::PixelRect{changed.left, changed.top, changed.right - changed.left, changed.bottom - changed.top};
        }
        // The window copies the image it keeps on write while a reader holds it: let go before presenting.
    }
    auto const* pixels = reinterpret_cast<std::uint32_t const*>(std::as_const(surface).data());
    window->present(pixels, width, height, surface.stride(), damage);
    ++m_presentCount;
}

void EngineView::deliverPointer(PointerEvent const& event)
{
    if (m_attached && m_onPointerEvent)
        m_onPointerEvent(event);
}

void EngineView::deliverPointerExit()
{
    if (m_attached && m_onPointerExit)
        m_onPointerExit();
}

bool EngineView::deliverKey(KeyEvent const& event)
{
    return m_attached && m_onKeyEvent && m_onKeyEvent(event);
}

} // namespace inkvane
