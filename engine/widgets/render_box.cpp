#include "engine/widgets/render_box.hpp"

#include "engine/painting/canvas.hpp"
#include "engine/widgets/widget_view.hpp"

#include <algorithm>
#include <unordered_set>

namespace inkvane {

namespace {

std::unordered_set<RenderBox const*>& liveBoxes()
{
    static auto& boxes = *new std::unordered_set<RenderBox const*>;
    return boxes;
}

} // namespace

bool isLiveRenderBox(RenderBox const* box) { return liveBoxes().contains(box); }

RenderBox::RenderBox() { liveBoxes().insert(this); }

RenderBox::~RenderBox()
{
    liveBoxes().erase(this);
    if (m_parent) {
        auto& siblings = m_parent->m_children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        m_parent->markNeedsLayout();
    }
    for (RenderBox* c : m_children)
        c->m_parent = nullptr;
}

void RenderBox::setChildren(std::vector<RenderBox*> children)
{
    if (children == m_children)
        return;
    for (RenderBox* c : m_children)
        c->m_parent = nullptr;
    m_children = std::move(children);
    for (RenderBox* c : m_children) {
        if (c->m_parent && c->m_parent != this) {
            auto& old = c->m_parent->m_children;
            old.erase(std::remove(old.begin(), old.end(), c), old.end());
            c->m_parent->markNeedsLayout();
        }
        c->m_parent = this;
    }
    markNeedsLayout();
}

void RenderBox::layout(BoxConstraints const& constraints)
{
    if (!m_needsLayout && m_hasSize && constraints == m_constraints)
        return;
    m_constraints = constraints;
    performLayout();
    m_hasSize = true;
    m_needsLayout = false;
    if (RenderView* root = renderView())
        root->setNeedsPaint(true);
}

void RenderBox::markNeedsLayout()
{
    for (RenderBox* box = this; box; box = box->m_parent) {
        box->m_needsLayout = true;
        box->clearIntrinsics();
    }
    markNeedsPaint();
}

void RenderBox::markNeedsPaint()
{
    if (RenderView* root = renderView()) {
        root->setNeedsPaint(true);
        if (WidgetView* view = root->owner())
            view->requestFrame();
    }
}

void RenderBox::markNeedsPaint(Rect region)
{
    if (region.isEmpty())
        return;
    if (RenderView* root = renderView()) {
        Offset const origin = localToGlobal({});
        root->addDamage(region.shift(origin));
        if (WidgetView* view = root->owner())
            view->requestFrame();
    }
}

void RenderBox::clearIntrinsics() { m_intrinsics.clear(); }

double RenderBox::cachedIntrinsic(int kind, double extent)
{
    auto [it, inserted] = m_intrinsics.try_emplace({kind, extent}, 0.0);
    if (!inserted)
        return it->second;
    double value = 0;
    switch (kind) {
    case 0: value = computeMinIntrinsicWidth(extent); break;
    case 1: value = computeMaxIntrinsicWidth(extent); break;
    case 2: value = computeMinIntrinsicHeight(extent); break;
    default: value = computeMaxIntrinsicHeight(extent); break;
    }
    // The map may have grown meanwhile (recursion does not touch this box's own entries), so look up again.
    m_intrinsics[{kind, extent}] = value;
    return value;
}

double RenderBox::getMinIntrinsicWidth(double height) { return cachedIntrinsic(0, height); }
double RenderBox::getMaxIntrinsicWidth(double height) { return cachedIntrinsic(1, height); }
double RenderBox::getMinIntrinsicHeight(double width) { return cachedIntrinsic(2, width); }
double RenderBox::getMaxIntrinsicHeight(double width) { return cachedIntrinsic(3, width); }

double RenderBox::computeMinIntrinsicWidth(double height)
{
    return child() ? child()->getMinIntrinsicWidth(height) : 0;
}
double RenderBox::computeMaxIntrinsicWidth(double height)
{
    return child() ? child()->getMaxIntrinsicWidth(height) : 0;
}
double RenderBox::computeMinIntrinsicHeight(double width)
{
    return child() ? child()->getMinIntrinsicHeight(width) : 0;
}
double RenderBox::computeMaxIntrinsicHeight(double width)
{
    return child() ? child()->getMaxIntrinsicHeight(width) : 0;
}

void RenderBox::performLayout()
{
    for (RenderBox* c : m_children) {
        c->layout(m_constraints.loosen());
        c->parentData().offset = {};
    }
    setSize(m_constraints.smallest());
}

Size RenderBox::layoutChild(BoxConstraints const& constraints)
{
    RenderBox* c = child();
    if (!c)
        return constraints.smallest();
    c->layout(constraints);
    c->parentData().offset = {};
    return constraints.constrain(c->size());
}

void RenderBox::paint(Canvas& canvas, Offset offset) { paintChildren(canvas, offset); }

void RenderBox::paintChildren(Canvas& canvas, Offset offset)
{
    for (RenderBox* c : m_children)
        if (c->m_hasSize)
            c->paint(canvas, offset + c->parentData().offset);
}

void RenderBox::paintChildrenClipped(Canvas& canvas, Offset offset, bool clip)
{
    if (!clip) {
        paintChildren(canvas, offset);
        return;
    }
    canvas.save();
    canvas.clipRect(Rect::fromLTWH(offset.dx, offset.dy, m_size.width, m_size.height));
    paintChildren(canvas, offset);
    canvas.restore();
}

bool RenderBox::hitTest(HitTestResult& result, Offset position)
{
    if (!Rect::fromLTWH(0, 0, m_size.width, m_size.height).contains(position))
        return false;
    if (hitTestChildren(result, position) || hitTestSelf(position)) {
        result.add(this);
        return true;
    }
    return false;
}

bool RenderBox::hitTestChildren(HitTestResult& result, Offset position)
{
    // Children painted last are on top: they are asked first, and the first hit ends the search.
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        RenderBox* c = *it;
        if (c->m_hasSize && c->hitTest(result, position - c->parentData().offset))
            return true;
    }
    return false;
}

Offset RenderBox::localToGlobal(Offset local) const
{
    for (RenderBox const* box = this; box; box = box->m_parent)
        local = local + box->m_parentData.offset;
    return local;
}

Offset RenderBox::globalToLocal(Offset global) const { return global - localToGlobal({}); }

RenderView* RenderBox::renderView() const
{
    RenderBox const* box = this;
    while (box->m_parent)
        box = box->m_parent;
    return const_cast<RenderBox*>(box)->asRenderView();
}

void RenderView::setConfiguration(Size size)
{
    if (size == m_viewSize)
        return;
    m_viewSize = size;
    markNeedsLayout();
}

void RenderView::performLayout()
{
    if (RenderBox* c = child()) {
        c->layout(BoxConstraints::tight(m_viewSize));
        c->parentData().offset = {};
    }
    setSize(m_viewSize);
}

void RenderView::addDamage(Rect region)
{
    if (m_needsPaint && !m_damage)
        return;
    m_damage = m_damage ? m_damage->expandToInclude(region) : region;
    m_needsPaint = true;
}

bool RenderView::flushLayout()
{
    if (!needsLayout() && hasSize())
        return false;
    layout(BoxConstraints::tight(m_viewSize));
    return true;
}

} // namespace inkvane
