#include "engine/widgets/pointer_widgets.hpp"

#include "engine/widgets/widget_view.hpp"

namespace inkvane {

bool RenderHitTestBox::hitTest(HitTestResult& result, Offset position)
{
    if (!Rect::fromLTWH(0, 0, size().width, size().height).contains(position))
        return false;
    bool const hit = hitTestChildren(result, position) || hitTestSelf(position);
    if (hit || m_behavior == HitTestBehavior::translucent)
        result.add(this);
    return hit;
}

// ---- Listener ------------------------------------------------------------------------------------------------------

RenderPointerListener::RenderPointerListener(ListenerOptions options)
    : RenderHitTestBox(options.behavior)
    , m_options(std::move(options))
{
}

void RenderPointerListener::setOptions(ListenerOptions options)
{
    setBehavior(options.behavior);
    m_options = std::move(options);
}

void RenderPointerListener::handleEvent(BoxPointerEvent const& event)
{
    PointerEventListener const* handler = nullptr;
    switch (event.type) {
    case PointerEventType::down: handler = &m_options.onPointerDown; break;
    case PointerEventType::move: handler = &m_options.onPointerMove; break;
    case PointerEventType::up: handler = &m_options.onPointerUp; break;
    case PointerEventType::cancel: handler = &m_options.onPointerCancel; break;
    case PointerEventType::hover: handler = &m_options.onPointerHover; break;
    case PointerEventType::scroll: return;
    }
    if (*handler)
        (*handler)(event);
}

std::unique_ptr<RenderBox> Listener::createRenderObject(BuildContext&) const
{
    return std::make_unique<RenderPointerListener>(m_options);
}

void Listener::updateRenderObject(BuildContext&, RenderBox& box) const
{
    static_cast<RenderPointerListener&>(box).setOptions(m_options);
}

// ---- MouseRegion ---------------------------------------------------------------------------------------------------

namespace {

HitTestBehavior regionBehavior(bool opaque) { return opaque ? HitTestBehavior::opaque : HitTestBehavior::translucent; }

} // namespace

RenderMouseRegion::RenderMouseRegion(MouseRegionOptions options)
    : RenderHitTestBox(regionBehavior(options.opaque))
    , m_options(std::move(options))
{
}

void RenderMouseRegion::setOptions(MouseRegionOptions options)
{
    setBehavior(regionBehavior(options.opaque));
    bool const cursorChanged = options.cursor != m_options.cursor;
    m_options = std::move(options);
    if (cursorChanged)
        if (RenderView* root = renderView(); root && root->owner())
            root->owner()->markHoverStale(); // the cursor is picked again after the frame
}

void RenderMouseRegion::handleEnter(BoxPointerEvent const& event)
{
    m_hovered = true;
    if (m_options.onEnter)
        m_options.onEnter(event);
}

void RenderMouseRegion::handleExit(BoxPointerEvent const& event)
{
    m_hovered = false;
    if (m_options.onExit)
        m_options.onExit(event);
}

void RenderMouseRegion::handleEvent(BoxPointerEvent const& event)
{
    if (event.type == PointerEventType::hover && m_options.onHover)
        m_options.onHover(event);
}

std::unique_ptr<RenderBox> MouseRegion::createRenderObject(BuildContext&) const
{
    return std::make_unique<RenderMouseRegion>(m_options);
}

void MouseRegion::updateRenderObject(BuildContext&, RenderBox& box) const
{
    static_cast<RenderMouseRegion&>(box).setOptions(m_options);
}

// ---- IgnorePointer -------------------------------------------------------------------------------------------------

namespace {

class RenderIgnorePointer final : public RenderProxyBox {
public:
    explicit RenderIgnorePointer(bool ignoring)
        : m_ignoring(ignoring)
    {
    }
    void setIgnoring(bool ignoring) { m_ignoring = ignoring; }
    bool hitTest(HitTestResult& result, Offset position) override
    {
        return !m_ignoring && RenderProxyBox::hitTest(result, position);
    }

private:
    bool m_ignoring;
};

} // namespace

std::unique_ptr<RenderBox> IgnorePointer::createRenderObject(BuildContext&) const
{
    return std::make_unique<RenderIgnorePointer>(m_ignoring);
}

void IgnorePointer::updateRenderObject(BuildContext&, RenderBox& box) const
{
    static_cast<RenderIgnorePointer&>(box).setIgnoring(m_ignoring);
}

// ---- Taps ----------------------------------------------------------------------------------------------------------

void RenderTapBox::acceptGesture(BoxPointerEvent const& down)
{
    if (!(down.buttons & kPrimaryButton))
        return;
    m_pressed = true;
    m_downPosition = down.position;
    pressChanged();
    if (onTapDown)
        onTapDown({down.position, down.localPosition});
}

void RenderTapBox::handleEvent(BoxPointerEvent const& event)
{
    RenderMouseRegion::handleEvent(event);
    if (!m_pressed)
        return;
    switch (event.type) {
    case PointerEventType::move:
        if ((event.position - m_downPosition).distance() > kTouchSlop) {
            m_pressed = false;
            pressChanged();
        }
        break;
    case PointerEventType::up: {
        m_pressed = false;
        pressChanged();
        bool const inside = Rect::fromLTWH(0, 0, size().width, size().height).contains(event.localPosition);
        if (inside && onTap)
            onTap();
        break;
    }
    case PointerEventType::cancel:
        m_pressed = false;
        pressChanged();
        break;
    default: break;
    }
}

namespace {

HitTestBehavior detectorBehavior(GestureDetectorOptions const& options, bool hasChild)
{
    return options.behavior.value_or(hasChild ? HitTestBehavior::deferToChild : HitTestBehavior::opaque);
}

void configureTap(RenderTapBox& box, GestureDetectorOptions const& options, bool hasChild)
{
    box.onTap = options.onTap;
    box.onTapDown = options.onTapDown;
    box.setBehavior(detectorBehavior(options, hasChild));
}

} // namespace

std::unique_ptr<RenderBox> GestureDetector::createRenderObject(BuildContext&) const
{
    auto box = std::make_unique<RenderTapBox>(MouseRegionOptions {});
    configureTap(*box, m_options, child() != nullptr);
    return box;
}

void GestureDetector::updateRenderObject(BuildContext&, RenderBox& box) const
{
    configureTap(static_cast<RenderTapBox&>(box), m_options, child() != nullptr);
}

} // namespace inkvane
