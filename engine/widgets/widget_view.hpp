#pragma once

#include "engine/widgets/framework.hpp"
#include "engine/widgets/hardware_keyboard.hpp"
#include "engine/widgets/mouse_cursor.hpp"
#include "engine/widgets/render_box.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace inkvane {

class Canvas;
class FocusNode;
class RenderMouseRegion;

// What a view tells the widgets below it: its id, its device pixel ratio and its size in logical points.
struct ViewData {
    std::int64_t viewId = 0;
    double devicePixelRatio = 1.0;
    Size size;
};

// The inherited view data; depending on it reruns didChangeDependencies when the metrics change.
class View final : public InheritedWidget {
public:
    View(ViewData data, WidgetRef child)
        : InheritedWidget(std::move(child))
        , m_data(data)
    {
    }
    ViewData const& data() const { return m_data; }
    bool updateShouldNotify(InheritedWidget const& old) const override;
    // The view of the context; throws StateError outside a view.
    static ViewData const& of(BuildContext& context);
    static ViewData const* maybeOf(BuildContext& context);

private:
    ViewData m_data;
};

// One widget tree shown in one view: it lays out and paints the tree, routes the view's pointer and key events into
// it, keeps its keyboard focus and reports its mouse cursor. Frames are driven by WidgetsBinding. A standalone view
// owns its element tree; a hosted one shows a subtree of a larger tree (a window of the multi-window runner), whose
// host element owns the render view.
class WidgetView {
public:
    // Standalone: builds root under a View with data.
    WidgetView(ViewData data, WidgetRef root);
    // Hosted: the host hands over its render view with setRenderView.
    explicit WidgetView(ViewData data);
    ~WidgetView();
    WidgetView(WidgetView const&) = delete;
    WidgetView& operator=(WidgetView const&) = delete;

    ViewData const& data() const { return m_data; }
    void setRoot(WidgetRef root);
    void setMetrics(Size size, double devicePixelRatio);
    void setRenderView(RenderView* renderView) { m_renderView = renderView; }
    RenderView& renderView() const;
    Element* rootElement() const { return m_root.get(); }

    void requestFrame();
    // Called by the frame: lays out and, when something changed, asks the host to paint (onPaintNeeded) the region
    // that changed, or all of it (none).
    void flushLayoutAndPaint();
    bool needsPaint() const;
    // Paints the whole tree in logical points (the host scales the canvas by the device pixel ratio, and may clip
    // it to the region it repaints).
    void paint(Canvas& canvas);
    std::function<void(std::optional<Rect> region)> onPaintNeeded;

    void dispatchPointerEvent(PointerEvent const& event);
    // The pointer left the view: every region it was over is told it exited.
    void dispatchPointerExit();
    // Returns whether a handler took the event.
    bool dispatchKeyEvent(KeyEvent const& event);

    MouseCursor currentCursor() const { return m_cursor; }
    std::function<void(MouseCursor)> onCursorChanged;
    // Told when the focused node starts or stops taking the keyboard (FocusNode::takesKeyboard).
    std::function<void(bool)> onTakesKeyboardChanged;

    // Keyboard focus within this view.
    FocusNode* primaryFocus() const { return m_primaryFocus; }
    void setPrimaryFocus(FocusNode* node);
    void forgetFocusNode(FocusNode& node);

    // Re-checks hover state and the cursor after a frame that moved things under a resting pointer, or after
    // markHoverStale.
    void updateMouseAfterFrame();
    void markHoverStale();

private:
    void updateMouse(HitTestResult const& result, PointerEvent const& event);
    void updateCursor(std::vector<RenderMouseRegion*> const& path);
    void changePrimaryFocus(FocusNode* node);

    ViewData m_data;
    WidgetRef m_userRoot;
    std::unique_ptr<Element> m_root;
    RenderView* m_renderView = nullptr;
    std::optional<HitTestResult> m_captured;
    std::vector<RenderMouseRegion*> m_hovered; // sorted by address
    std::vector<RenderMouseRegion*> m_mousePath, m_mouseNow; // updateMouse's, kept for their capacity
    std::optional<PointerEvent> m_lastHover;
    bool m_layoutChanged = false;
    MouseCursor m_cursor = MouseCursor::basic;
    FocusNode* m_primaryFocus = nullptr;
    std::vector<FocusNode*> m_focusHistory;
    bool m_takesKeyboard = false;
};

} // namespace inkvane
