#pragma once

#include "engine/widgets/mouse_cursor.hpp"
#include "engine/widgets/render_object_widget.hpp"

#include <functional>
#include <optional>

// Pointer input widgets: raw listeners, mouse regions with cursors, pointer blocking and taps.
namespace inkvane {

using PointerEventListener = std::function<void(BoxPointerEvent const&)>;

// A proxy box that joins hit testing by its behaviour: opaque boxes are hit anywhere inside them, translucent ones
// too but they let the boxes behind them be hit as well, deferToChild ones only where a child is hit.
class RenderHitTestBox : public RenderProxyBox {
public:
    explicit RenderHitTestBox(HitTestBehavior behavior)
        : m_behavior(behavior)
    {
    }
    HitTestBehavior behavior() const { return m_behavior; }
    void setBehavior(HitTestBehavior behavior) { m_behavior = behavior; }
    bool hitTest(HitTestResult& result, Offset position) override;

protected:
    bool hitTestSelf(Offset) override { return m_behavior == HitTestBehavior::opaque; }

private:
    HitTestBehavior m_behavior;
};

struct ListenerOptions {
    HitTestBehavior behavior = HitTestBehavior::deferToChild;
    PointerEventListener onPointerDown, onPointerMove, onPointerUp, onPointerCancel, onPointerHover;
};

class RenderPointerListener final : public RenderHitTestBox {
public:
    explicit RenderPointerListener(ListenerOptions options);
    void setOptions(ListenerOptions options);
    void handleEvent(BoxPointerEvent const& event) override;

private:
    ListenerOptions m_options;
};

// Calls its handlers for the raw pointer events that hit it (and, after a press, for the rest of that press).
class Listener final : public SingleChildRenderObjectWidget {
public:
    Listener(ListenerOptions options, WidgetRef child, KeyRef key = {})
        : SingleChildRenderObjectWidget(std::move(child), std::move(key))
        , m_options(std::move(options))
    {
    }
    std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override;
    void updateRenderObject(BuildContext&, RenderBox& box) const override;

private:
    ListenerOptions m_options;
};

struct MouseRegionOptions {
    MouseCursor cursor = MouseCursor::defer;
    PointerEventListener onEnter, onExit, onHover;
    bool opaque = true;
};

class RenderMouseRegion : public RenderHitTestBox {
public:
    explicit RenderMouseRegion(MouseRegionOptions options);
    RenderMouseRegion* asMouseRegion() override { return this; }
    void setOptions(MouseRegionOptions options);
    MouseCursor cursor() const { return m_options.cursor; }
    bool isHovered() const { return m_hovered; }
    virtual void handleEnter(BoxPointerEvent const& event);
    virtual void handleExit(BoxPointerEvent const& event);
    void handleEvent(BoxPointerEvent const& event) override;

private:
    MouseRegionOptions m_options;
    bool m_hovered = false;
};

// Tells its handlers when a mouse enters, moves over or leaves it, and picks the cursor shown over it.
class MouseRegion final : public SingleChildRenderObjectWidget {
public:
    MouseRegion(MouseRegionOptions options, WidgetRef child, KeyRef key = {})
        : SingleChildRenderObjectWidget(std::move(child), std::move(key))
        , m_options(std::move(options))
    {
    }
    std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override;
    void updateRenderObject(BuildContext&, RenderBox& box) const override;

private:
    MouseRegionOptions m_options;
};

// Neither it nor anything below it is hit while ignoring.
class IgnorePointer final : public SingleChildRenderObjectWidget {
public:
    explicit IgnorePointer(WidgetRef child, bool ignoring = true, KeyRef key = {})
        : SingleChildRenderObjectWidget(std::move(child), std::move(key))
        , m_ignoring(ignoring)
    {
    }
    std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override;
    void updateRenderObject(BuildContext&, RenderBox& box) const override;

private:
    bool m_ignoring;
};

struct TapDownDetails {
    Offset globalPosition;
    Offset localPosition;
};

// Recognises a tap: a primary-button press that this box wins (it is the deepest tap handler under the press) and
// a release inside it that did not travel further than the slop.
class RenderTapBox : public RenderMouseRegion {
public:
    static constexpr double kTouchSlop = 18.0;

    RenderTapBox(MouseRegionOptions region)
        : RenderMouseRegion(std::move(region))
    {
    }
    std::function<void(TapDownDetails const&)> onTapDown;
    std::function<void()> onTap;

    bool isGestureHandler() const override { return bool(onTap) || bool(onTapDown); }
    void acceptGesture(BoxPointerEvent const& down) override;
    void handleEvent(BoxPointerEvent const& event) override;
    bool isPressed() const { return m_pressed; }

protected:
    virtual void pressChanged() {}

private:
    bool m_pressed = false;
    Offset m_downPosition;
};

struct GestureDetectorOptions {
    std::function<void(TapDownDetails const&)> onTapDown;
    std::function<void()> onTap;
    // Unset: opaque without a child, else deferToChild.
    std::optional<HitTestBehavior> behavior;
};

class GestureDetector final : public SingleChildRenderObjectWidget {
public:
    GestureDetector(GestureDetectorOptions options, WidgetRef child, KeyRef key = {})
        : SingleChildRenderObjectWidget(std::move(child), std::move(key))
        , m_options(std::move(options))
    {
    }
    std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override;
    void updateRenderObject(BuildContext&, RenderBox& box) const override;

private:
    GestureDetectorOptions m_options;
};

} // namespace inkvane
