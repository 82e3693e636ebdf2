#include "engine/widgets/widget_view.hpp"

#include "engine/foundation/errors.hpp"
#include "engine/widgets/binding.hpp"
#include "engine/widgets/focus.hpp"
#include "engine/widgets/input_hold.hpp"
#include "engine/widgets/pointer_widgets.hpp"
#include "engine/widgets/render_object_widget.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace inkvane {

bool View::updateShouldNotify(InheritedWidget const& old) const
{
    auto const& o = static_cast<View const&>(old).m_data;
    return o.viewId != m_data.viewId || o.devicePixelRatio != m_data.devicePixelRatio || o.size != m_data.size;
}

ViewData const* View::maybeOf(BuildContext& context)
{
    auto const* view = context.dependOnInheritedWidgetOfExactType<View>();
    return view ? &view->data() : nullptr;
}

ViewData const& View::of(BuildContext& context)
{
    if (auto const* data = maybeOf(context))
        return *data;
    throw StateError("No View found above this widget.");
}

namespace {

class RootWidget final : public SingleChildRenderObjectWidget {
public:
    RootWidget(WidgetView& view, WidgetRef child)
        : SingleChildRenderObjectWidget(std::move(child))
        , m_view(view)
    {
    }
    std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override
    {
        return std::make_unique<RenderView>(m_view);
    }

private:
    WidgetView& m_view;
};

} // namespace

WidgetView::WidgetView(ViewData data, WidgetRef root)
    : m_data(data)
    , m_userRoot(std::move(root))
{
    m_root = make<RootWidget>(*this, make<View>(m_data, m_userRoot))->createElement();
    m_root->m_view = this;
    WidgetsBinding::instance().addView(*this);
    m_root->mount(nullptr);
    m_renderView = &static_cast<RenderView&>(static_cast<RenderObjectElement&>(*m_root).renderObject());
    m_renderView->setConfiguration(m_data.size);
}

WidgetView::WidgetView(ViewData data)
    : m_data(data)
{
    WidgetsBinding::instance().addView(*this);
}

WidgetView::~WidgetView()
{
    WidgetsBinding::instance().removeView(*this);
    m_captured.reset();
    m_hovered.clear();
    if (m_root) {
        m_root->unmount();
        m_root.reset();
    }
}

RenderView& WidgetView::renderView() const { return *m_renderView; }

void WidgetView::setRoot(WidgetRef root)
{
    m_userRoot = std::move(root);
    if (m_root)
        m_root->update(make<RootWidget>(*this, make<View>(m_data, m_userRoot)));
}

// A hosted view's host rebuilds its View widget from the data itself.
void WidgetView::setMetrics(Size size, double devicePixelRatio)
{
    if (size == m_data.size && devicePixelRatio == m_data.devicePixelRatio)
        return;
    m_data.size = size;
    m_data.devicePixelRatio = devicePixelRatio;
    if (m_renderView)
        m_renderView->setConfiguration(size);
    setRoot(m_userRoot);
    requestFrame();
    WidgetsBinding::instance().handleMetricsChanged();
}

void WidgetView::requestFrame() { WidgetsBinding::instance().scheduleFrame(); }

void WidgetView::flushLayoutAndPaint()
{
    if (!m_renderView)
        return;
    m_layoutChanged = renderView().flushLayout() || m_layoutChanged;
    if (renderView().needsPaint() && onPaintNeeded)
        onPaintNeeded(renderView().damage());
}

bool WidgetView::needsPaint() const { return renderView().needsPaint(); }

void WidgetView::paint(Canvas& canvas)
{
    if (!m_renderView)
        return;
    renderView().flushLayout();
    renderView().paint(canvas, {});
    renderView().setNeedsPaint(false);
}

// ---- Pointers ------------------------------------------------------------------------------------------------------

namespace {

BoxPointerEvent localTo(RenderBox const& box, PointerEvent const& event)
{
    BoxPointerEvent local;
    static_cast<PointerEvent&>(local) = event;
    local.localPosition = box.globalToLocal(event.position);
    return local;
}

void deliver(HitTestResult const& result, PointerEvent const& event)
{
    for (auto const& entry : result.path()) {
        if (!isLiveRenderBox(entry.target))
            continue;
        BoxPointerEvent const local = localTo(*entry.target, event);
        runReported("Exception caught by gesture library", [&] { entry.target->handleEvent(local); });
    }
}

} // namespace

// A press goes to the boxes under it, and its moves and release to the same boxes wherever the pointer goes.
void WidgetView::dispatchPointerEvent(PointerEvent const& event)
{
    if (!m_renderView || InputHold::instance().take(*this, event))
        return;
    renderView().flushLayout();
    HitTestResult fresh;
    renderView().hitTest(fresh, event.position);
    switch (event.type) {
    case PointerEventType::down:
        m_captured = fresh;
        // The deepest gesture handler under the press wins it.
        for (auto const& entry : fresh.path())
            if (entry.target->isGestureHandler()) {
                BoxPointerEvent const local = localTo(*entry.target, event);
                runReported("Exception caught by gesture library", [&] { entry.target->acceptGesture(local); });
                break;
            }
        deliver(fresh, event);
        break;
    case PointerEventType::move:
    case PointerEventType::up:
    case PointerEventType::cancel:
        deliver(m_captured ? *m_captured : fresh, event);
        if (event.type != PointerEventType::move)
            m_captured.reset();
        break;
    case PointerEventType::hover: deliver(fresh, event); break;
    case PointerEventType::scroll: return;
    }
    if (event.type != PointerEventType::cancel) {
        updateMouse(fresh, event);
        m_lastHover = event;
    }
}

void WidgetView::dispatchPointerExit()
{
    if (InputHold::instance().takeExit(*this))
        return;
    PointerEvent const exit = m_lastHover.value_or(PointerEvent {});
    for (RenderMouseRegion* region : std::vector<RenderMouseRegion*>(m_hovered))
        if (isLiveRenderBox(region))
            runReported("Exception caught by gesture library", [&] { region->handleExit(localTo(*region, exit)); });
    m_hovered.clear();
    m_lastHover.reset();
}

// Regions the pointer left hear of it first (in address order), then those it entered (outermost first); hover events
// reach every region under the pointer; the cursor is that of the deepest region that picks one. The hovered regions
// are a vector sorted by address: a move over the same regions, a pen stroke's every event, allocates nothing.
void WidgetView::updateMouse(HitTestResult const& result, PointerEvent const& event)
{
    m_mousePath.clear();
    for (auto const& entry : result.path())
        if (RenderMouseRegion* region = entry.target->asMouseRegion())
            m_mousePath.push_back(region);
    m_mouseNow.assign(m_mousePath.begin(), m_mousePath.end());
    std::sort(m_mouseNow.begin(), m_mouseNow.end());
    m_mouseNow.erase(std::unique(m_mouseNow.begin(), m_mouseNow.end()), m_mouseNow.end());
    std::erase_if(m_hovered, [](RenderMouseRegion* r) { return !isLiveRenderBox(r); });
    if (m_mouseNow == m_hovered) {
        updateCursor(m_mousePath);
        return;
    }
    // The handlers may start another update: they run over lists of this call's own.
    std::vector<RenderMouseRegion*> const path = m_mousePath;
    std::vector<RenderMouseRegion*> const left = std::exchange(m_hovered, m_mouseNow);
    for (RenderMouseRegion* region : left)
        if (!std::binary_search(m_hovered.begin(), m_hovered.end(), region))
            runReported("Exception caught by gesture library", [&] { region->handleExit(localTo(*region, event)); });
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        if (!std::binary_search(left.begin(), left.end(), *it) && isLiveRenderBox(*it))
            runReported("Exception caught by gesture library", [&] { (*it)->handleEnter(localTo(**it, event)); });
    updateCursor(path);
}

void WidgetView::updateCursor(std::vector<RenderMouseRegion*> const& path)
{
    MouseCursor cursor = MouseCursor::basic;
    for (RenderMouseRegion* region : path)
        if (isLiveRenderBox(region) && region->cursor() != MouseCursor::defer) {
            cursor = region->cursor();
            break;
        }
    if (cursor != m_cursor) {
        m_cursor = cursor;
        if (onCursorChanged)
            onCursorChanged(cursor);
    }
}

void WidgetView::markHoverStale()
{
    m_layoutChanged = true;
    requestFrame();
}

void WidgetView::updateMouseAfterFrame()
{
    if (!std::exchange(m_layoutChanged, false) || !m_lastHover || !m_renderView)
        return;
    HitTestResult fresh;
    renderView().hitTest(fresh, m_lastHover->position);
    updateMouse(fresh, *m_lastHover);
}

// ---- Keys and focus ------------------------------------------------------------------------------------------------

bool WidgetView::dispatchKeyEvent(KeyEvent const& event)
{
    if (InputHold::instance().take(*this, event))
        return true;
    HardwareKeyboard::instance().handleKeyEvent(event);
    for (FocusNode* node = m_primaryFocus; node; node = node->parent()) {
        if (!node->onKeyEvent)
            continue;
        KeyEventResult result = KeyEventResult::ignored;
        if (!runReported("Exception caught by services library", [&] { result = node->onKeyEvent(*node, event); }))
            continue;
        if (result == KeyEventResult::handled)
            return true;
        if (result == KeyEventResult::skipRemainingHandlers)
            return false;
    }
    return false;
}

void WidgetView::setPrimaryFocus(FocusNode* node)
{
    if (node) {
        std::erase(m_focusHistory, node);
        m_focusHistory.push_back(node);
    }
    changePrimaryFocus(node);
}

void WidgetView::changePrimaryFocus(FocusNode* node)
{
    if (node == m_primaryFocus)
        return;
    std::vector<FocusNode*> touched;
    for (FocusNode* n = m_primaryFocus; n; n = n->parent())
        touched.push_back(n);
    for (FocusNode* n = node; n; n = n->parent())
        touched.push_back(n);
    m_primaryFocus = node;
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    for (FocusNode* n : touched)
        n->notifyListeners();
    if (bool const takes = m_primaryFocus && m_primaryFocus->takesKeyboard; takes != m_takesKeyboard) {
        m_takesKeyboard = takes;
        if (onTakesKeyboardChanged)
            onTakesKeyboardChanged(takes);
    }
}

// A focused node that leaves gives the focus back to the one focused before it.
void WidgetView::forgetFocusNode(FocusNode& node)
{
    std::erase(m_focusHistory, &node);
    if (m_primaryFocus != &node)
        return;
    m_primaryFocus = nullptr;
    changePrimaryFocus(m_focusHistory.empty() ? nullptr : m_focusHistory.back());
}

} // namespace inkvane
