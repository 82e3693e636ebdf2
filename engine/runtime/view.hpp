#pragma once

#include "engine/painting/color.hpp"
#include "engine/painting/geometry.hpp"
#include "engine/runtime/key_event.hpp"
#include "engine/runtime/pointer_event.hpp"
#include "engine/runtime/region_painter.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace inkvane::appkit {
class Window;
}

namespace inkvane {

class Canvas;
class Surface;

// The pointer shapes a view can show: the arrow, none, the move arrows, the clickable hand and the text beam.
enum class SystemMouseCursor { basic, none, move, click, text };

// One view of the engine: the content of one native window, painted by the UI loop's frames. Views are numbered from
// 0 in creation order; a number is never reused in the process. Main thread (the UI loop) only.
//
// Painting: the paint hook runs during a frame when the view was marked dirty, on a canvas in points (scaled by the
// device pixel ratio) over a surface cleared to the background colour. After the frame, only the pixels that
// changed are presented to the window. A view nobody marks costs nothing in a frame.
class EngineView {
public:
    using PaintCallback = std::function<void(Canvas& canvas, Size size)>;
    using PointerEventCallback = std::function<void(PointerEvent const& event)>;
    // Returns whether the key was handled.
    using KeyEventCallback = std::function<bool(KeyEvent const& event)>;
    using MetricsChangedCallback = std::function<void()>;
    using PointerExitCallback = std::function<void()>;

    ~EngineView();
    EngineView(EngineView const&) = delete;
    EngineView& operator=(EngineView const&) = delete;

    // The live views in creation order, and the one with viewId (null when gone).
    static std::vector<EngineView*> views();
    static EngineView* byId(std::int64_t viewId);

    std::int64_t viewId() const { return m_viewId; }
    // Pixels per point of the display.
    double devicePixelRatio() const { return m_devicePixelRatio; }
    // The window's content size in points, and in whole pixels.
    Size size() const { return m_size; }
    int pixelWidth() const;
    int pixelHeight() const;
    // False once the window is destroyed; the view no longer paints or receives events.
    bool isAttached() const { return m_attached; }
    // The native window showing the view (null once detached).
    std::shared_ptr<appkit::Window> window() const;

    void setOnPaint(PaintCallback callback) { m_onPaint = std::move(callback); }
    void setOnPointerEvent(PointerEventCallback callback) { m_onPointerEvent = std::move(callback); }
    void setOnKeyEvent(KeyEventCallback callback) { m_onKeyEvent = std::move(callback); }
    // Runs when the pointer left the view with no button held (after the release, for a press that left it), in
    // order with the pointer events.
    void setOnPointerExit(PointerExitCallback callback) { m_onPointerExit = std::move(callback); }
    // Runs when the size or the device pixel ratio changed (the view is then dirty as a whole).
    void setOnMetricsChanged(MetricsChangedCallback callback) { m_onMetricsChanged = std::move(callback); }

    // Asks for a repaint of the whole view (or of region, in points) in the next frame, and schedules that frame.
    void markNeedsPaint();
    void markNeedsPaint(Rect region);
    bool needsPaint() const { return m_dirty.has_value(); }

    // The pointer's shape while it is over the view.
    SystemMouseCursor cursor() const { return m_cursor; }
    void setCursor(SystemMouseCursor cursor);
    // While set, the view's window has the keyboard (see appkit::Window::setTakesKeyboard).
    void setTakesKeyboard(bool takes);

    // What the surface is cleared to before painting; transparent by default. The window-control library sets it.
    Color backgroundColor() const { return m_background; }
    void setBackgroundColor(Color color);

    // How many times the view was presented (a frame that changed none of its pixels presents nothing).
    std::uint64_t presentCount() const { return m_presentCount; }

private:
    friend class EngineWindowHost;
    friend class FrameScheduler;
    friend class InputRouter;

    EngineView(std::int64_t viewId, std::weak_ptr<appkit::Window> window);

    void updateMetrics();
    // The view now shows in window: it takes that window's size and repaints there whole.
    void setWindow(std::weak_ptr<appkit::Window> window);
    void applyCursor();
    void detach();
    // Paints and presents when dirty. Called by the frame.
    void render();
    void renderWhole(appkit::Window& window, int width, int height);
    // Only the pixels of `area`.
    void renderPart(appkit::Window& window, PixelRect area);
    void paintInto(Canvas& canvas);
    void deliverPointer(PointerEvent const& event);
    bool deliverKey(KeyEvent const& event);
    void deliverPointerExit();

    std::int64_t m_viewId;
    std::weak_ptr<appkit::Window> m_window;
    double m_devicePixelRatio = 1.0;
    Size m_size;
    bool m_attached = true;
    Color m_background {0x00000000};
    SystemMouseCursor m_cursor = SystemMouseCursor::basic;
    std::optional<Rect> m_dirty; // in points
    std::uint64_t m_presentCount = 0;
    struct Raster;
    std::unique_ptr<Raster> m_raster;
    RegionPainter m_regionPainter;
    PaintCallback m_onPaint;
    PointerEventCallback m_onPointerEvent;
    KeyEventCallback m_onKeyEvent;
    MetricsChangedCallback m_onMetricsChanged;
    PointerExitCallback m_onPointerExit;
};

} // namespace inkvane
