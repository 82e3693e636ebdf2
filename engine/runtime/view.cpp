#include "engine/runtime/view.hpp"

#include "engine/foundation/event_loop.hpp"
#include "engine/painting/canvas.hpp"
#include "engine/painting/surface.hpp"
#include "engine/runtime/frame_scheduler.hpp"

#include "platform/appkit/screen.hpp"
#include "platform/appkit/shared_pixels.hpp"
#include "platform/appkit/window.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace inkvane {

// The view's pixels, which the window shows as they are (it keeps no copy): a repainted region is copied into them.
struct EngineView::Raster {
    std::shared_ptr<appkit::SharedPixels> pixels;
    Surface surface;
    Raster(std::shared_ptr<appkit::SharedPixels> p)
        : pixels(std::move(p))
        , surface(pixels->data(), pixels->width(), pixels->height(), Surface::Borrowed::transparent)
    {
    }
};

namespace {

std::vector<EngineView*>& liveViews()
{
    static std::vector<EngineView*>& views = *new std::vector<EngineView*>;
    return views;
}

PixelRect toPixels(Rect r, double ratio, int width, int height)
{
    return PixelRect::fromLTRB(std::clamp(static_cast<int>(std::floor(r.left * ratio)), 0, width),
        std::clamp(static_cast<int>(std::floor(r.top * ratio)), 0, height),
        std::clamp(static_cast<int>(std::ceil(r.right * ratio)), 0, width),
        std::clamp(static_cast<int>(std::ceil(r.bottom * ratio)), 0, height));
}

} // namespace

EngineView::EngineView(std::int64_t viewId, std::weak_ptr<appkit::Window> window)
    : m_viewId(viewId)
    , m_window(std::move(window))
{
    liveViews().push_back(this);
    updateMetrics();
}

EngineView::~EngineView() { std::erase(liveViews(), this); }

std::vector<EngineView*> EngineView::views() { return liveViews(); }

EngineView* EngineView::byId(std::int64_t viewId)
{
    for (EngineView* view : liveViews()) {
        if (view->m_viewId == viewId)
            return view;
    }
    return nullptr;
}

int EngineView::pixelWidth() const { return static_cast<int>(std::lround(m_size.width * m_devicePixelRatio)); }

int EngineView::pixelHeight() const { return static_cast<int>(std::lround(m_size.height * m_devicePixelRatio)); }

std::shared_ptr<appkit::Window> EngineView::window() const { return m_attached ? m_window.lock() : nullptr; }

void EngineView::markNeedsPaint() { markNeedsPaint(Rect::fromLTWH(0, 0, m_size.width, m_size.height)); }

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

void EngineView::setTakesKeyboard(bool takes)
{
    if (auto window = this->window())
        window->setTakesKeyboard(takes);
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
    Size const size {std::max(frame.width, 0.0), std::max(frame.height, 0.0)};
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
    m_regionPainter.reset();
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
    PixelRect const area = toPixels(region, m_devicePixelRatio, width, height);
    bool const whole = area == PixelRect::fromXYWH(0, 0, width, height);
    // Pixels that the window no longer shows (another present replaced them) are painted afresh.
    if (whole || !m_raster || m_raster->pixels->width() != width || m_raster->pixels->height() != height
        || !window->shows(m_raster->pixels.get()))
        renderWhole(*window, width, height);
    else if (!area.empty())
        renderPart(*window, area);
}

void EngineView::paintInto(Canvas& canvas)
{
    canvas.scale(m_devicePixelRatio, m_devicePixelRatio);
    if (!m_onPaint)
        return;
    try {
        m_onPaint(canvas, m_size);
    } catch (...) {
        reportError("Paint failed", std::current_exception());
    }
}

// A whole repaint goes into new pixels, which replace the shown ones unless they are the same.
void EngineView::renderWhole(appkit::Window& window, int width, int height)
{
    auto fresh = std::make_unique<Raster>(appkit::SharedPixels::create(width, height));
    if (m_background.alpha() != 0)
        fresh->surface.clear(m_background);
    {
        Canvas canvas(fresh->surface);
        paintInto(canvas);
    }
    bool const same = m_raster && m_raster->pixels->byteSize() == fresh->pixels->byteSize()
        && window.shows(m_raster->pixels.get())
        && std::memcmp(
               std::as_const(fresh->surface).data(), std::as_const(m_raster->surface).data(), fresh->pixels->byteSize())
            == 0;
    if (same)
        return;
    m_raster = std::move(fresh);
    window.present(m_raster->pixels);
    ++m_presentCount;
}

void EngineView::renderPart(appkit::Window& window, PixelRect area)
{
    auto const changed
        = m_regionPainter.repaint(m_raster->surface, area, m_background, [this](Canvas& canvas) { paintInto(canvas); });
    if (changed.empty())
        return;
    window.present(m_raster->pixels, changed);
    ++m_presentCount;
}

void EngineView::deliverPointer(PointerEvent const& event)
{
    if (event.type == PointerEventType::move || event.type == PointerEventType::hover)
        FrameScheduler::instance().noteMotion();
    if (m_attached && m_onPointerEvent)
        m_onPointerEvent(event);
}

void EngineView::deliverPointerExit()
{
    if (m_attached && m_onPointerExit)
        m_onPointerExit();
}

bool EngineView::deliverKey(KeyEvent const& event) { return m_attached && m_onKeyEvent && m_onKeyEvent(event); }

} // namespace inkvane
