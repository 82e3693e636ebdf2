#include "engine/widgets/basic.hpp"

#include "engine/painting/canvas.hpp"

#include <cmath>
#include <typeinfo>

namespace inkvane {

// ---- Padding -------------------------------------------------------------------------------------------------------

void RenderPadding::performLayout()
{
    EdgeInsets const& p = config();
    if (!child()) {
        setSize(constraints().constrain({p.horizontal(), p.vertical()}));
        return;
    }
    child()->layout(constraints().deflate(p));
    child()->parentData().offset = p.topLeft();
    setSize(constraints().constrain({child()->size().width + p.horizontal(), child()->size().height + p.vertical()}));
}

namespace {

double without(double extent, double amount) { return std::isinf(extent) ? extent : std::max(0.0, extent - amount); }

} // namespace

double RenderPadding::computeMinIntrinsicWidth(double h)
{
    return config().horizontal() + (child() ? child()->getMinIntrinsicWidth(without(h, config().vertical())) : 0);
}
double RenderPadding::computeMaxIntrinsicWidth(double h)
{
    return config().horizontal() + (child() ? child()->getMaxIntrinsicWidth(without(h, config().vertical())) : 0);
}
double RenderPadding::computeMinIntrinsicHeight(double w)
{
    return config().vertical() + (child() ? child()->getMinIntrinsicHeight(without(w, config().horizontal())) : 0);
}
double RenderPadding::computeMaxIntrinsicHeight(double w)
{
    return config().vertical() + (child() ? child()->getMaxIntrinsicHeight(without(w, config().horizontal())) : 0);
}

// ---- ConstrainedBox ------------------------------------------------------------------------------------------------

void RenderConstrainedBox::performLayout()
{
    BoxConstraints const enforced = config().enforce(constraints());
    if (child()) {
        child()->layout(enforced);
        child()->parentData().offset = {};
        setSize(child()->size());
    } else {
        setSize(enforced.constrain({}));
    }
}

// A box that wants to be infinitely large along an axis (an expanding box) measures as its child there: an infinite
// intrinsic extent would make every intrinsic box around it infinite.
static double intrinsicWithin(double minExtent, double constrained, double ofChild)
{
    return minExtent >= kInfinity ? ofChild : constrained;
}

double RenderConstrainedBox::computeMinIntrinsicWidth(double h)
{
    if (config().hasBoundedWidth() && config().hasTightWidth())
        return config().minWidth;
    return intrinsicWithin(config().minWidth, config().constrainWidth(RenderBox::computeMinIntrinsicWidth(h)),
        RenderBox::computeMinIntrinsicWidth(h));
}
double RenderConstrainedBox::computeMaxIntrinsicWidth(double h)
{
    if (config().hasBoundedWidth() && config().hasTightWidth())
        return config().minWidth;
    return intrinsicWithin(config().minWidth, config().constrainWidth(RenderBox::computeMaxIntrinsicWidth(h)),
        RenderBox::computeMaxIntrinsicWidth(h));
}
double RenderConstrainedBox::computeMinIntrinsicHeight(double w)
{
    if (config().hasBoundedHeight() && config().hasTightHeight())
        return config().minHeight;
    return intrinsicWithin(config().minHeight, config().constrainHeight(RenderBox::computeMinIntrinsicHeight(w)),
        RenderBox::computeMinIntrinsicHeight(w));
}
double RenderConstrainedBox::computeMaxIntrinsicHeight(double w)
{
    if (config().hasBoundedHeight() && config().hasTightHeight())
        return config().minHeight;
    return intrinsicWithin(config().minHeight, config().constrainHeight(RenderBox::computeMaxIntrinsicHeight(w)),
        RenderBox::computeMaxIntrinsicHeight(w));
}

// ---- Align ---------------------------------------------------------------------------------------------------------

void RenderPositionedBox::performLayout()
{
    auto const& c = config();
    bool const shrinkWidth = c.widthFactor || !constraints().hasBoundedWidth();
    bool const shrinkHeight = c.heightFactor || !constraints().hasBoundedHeight();
    if (!child()) {
        setSize(constraints().constrain({shrinkWidth ? 0 : kInfinity, shrinkHeight ? 0 : kInfinity}));
        return;
    }
    child()->layout(constraints().loosen());
    Size const childSize = child()->size();
    setSize(constraints().constrain({shrinkWidth ? childSize.width * c.widthFactor.value_or(1) : kInfinity,
        shrinkHeight ? childSize.height * c.heightFactor.value_or(1) : kInfinity}));
    child()->parentData().offset = c.alignment.alongSize(size(), childSize);
}

double RenderPositionedBox::computeMinIntrinsicWidth(double h)
{
    return RenderBox::computeMinIntrinsicWidth(h) * config().widthFactor.value_or(1);
}
double RenderPositionedBox::computeMaxIntrinsicWidth(double h)
{
    return RenderBox::computeMaxIntrinsicWidth(h) * config().widthFactor.value_or(1);
}
double RenderPositionedBox::computeMinIntrinsicHeight(double w)
{
    return RenderBox::computeMinIntrinsicHeight(w) * config().heightFactor.value_or(1);
}
double RenderPositionedBox::computeMaxIntrinsicHeight(double w)
{
    return RenderBox::computeMaxIntrinsicHeight(w) * config().heightFactor.value_or(1);
}

// ---- UnconstrainedBox ----------------------------------------------------------------------------------------------

void RenderUnconstrainedBox::performLayout()
{
    if (!child()) {
        setSize(constraints().smallest());
        return;
    }
    child()->layout(BoxConstraints {});
    setSize(constraints().constrain(child()->size()));
    child()->parentData().offset = config().alongSize(size(), child()->size());
}

// ---- IntrinsicWidth / IntrinsicHeight ------------------------------------------------------------------------------

void RenderIntrinsicBox::performLayout()
{
    if (!child()) {
        setSize(constraints().smallest());
        return;
    }
    BoxConstraints c = constraints();
    if (config() == IntrinsicAxis::width && !c.hasTightWidth())
        c = c.tighten(child()->getMaxIntrinsicWidth(c.maxHeight), std::nullopt);
    if (config() == IntrinsicAxis::height && !c.hasTightHeight())
        c = c.tighten(std::nullopt, child()->getMaxIntrinsicHeight(c.maxWidth));
    child()->layout(c);
    child()->parentData().offset = {};
    setSize(child()->size());
}

double RenderIntrinsicBox::computeMinIntrinsicWidth(double h)
{
    return config() == IntrinsicAxis::width
        ? computeMaxIntrinsicWidth(h)
        : RenderBox::computeMinIntrinsicWidth(std::isinf(h) && child() ? child()->getMaxIntrinsicHeight(kInfinity) : h);
}
double RenderIntrinsicBox::computeMaxIntrinsicWidth(double h)
{
    if (config() == IntrinsicAxis::height && std::isinf(h) && child())
        h = child()->getMaxIntrinsicHeight(kInfinity);
    return RenderBox::computeMaxIntrinsicWidth(h);
}
double RenderIntrinsicBox::computeMinIntrinsicHeight(double w)
{
    return config() == IntrinsicAxis::height
        ? computeMaxIntrinsicHeight(w)
        : RenderBox::computeMinIntrinsicHeight(std::isinf(w) && child() ? child()->getMaxIntrinsicWidth(kInfinity) : w);
}
double RenderIntrinsicBox::computeMaxIntrinsicHeight(double w)
{
    if (config() == IntrinsicAxis::width && std::isinf(w) && child())
        w = child()->getMaxIntrinsicWidth(kInfinity);
    return RenderBox::computeMaxIntrinsicHeight(w);
}

// ---- Painting boxes ------------------------------------------------------------------------------------------------

void RenderDecoratedBox::paint(Canvas& canvas, Offset offset)
{
    config().paint(canvas, Rect::fromLTWH(offset.dx, offset.dy, size().width, size().height));
    paintChildren(canvas, offset);
}

void RenderClip::paint(Canvas& canvas, Offset offset)
{
    if (!config()) {
        paintChildrenClipped(canvas, offset);
        return;
    }
    canvas.save();
    canvas.clipPath(config()->toPath(Rect::fromLTWH(offset.dx, offset.dy, size().width, size().height)));
    paintChildren(canvas, offset);
    canvas.restore();
}

void RenderCustomPaint::setPainter(std::shared_ptr<const CustomPainter> painter)
{
    if (painter == m_painter)
        return;
    bool const comparable = painter && m_painter && typeid(*painter) == typeid(*m_painter);
    if (comparable && !painter->shouldRepaint(*m_painter)) {
        m_painter = std::move(painter);
        return;
    }
    std::optional<Rect> const region
        = comparable && hasSize() ? painter->repaintRegion(*m_painter, size()) : std::nullopt;
    m_painter = std::move(painter);
    if (region)
        markNeedsPaint(*region);
    else
        markNeedsPaint();
}

void RenderCustomPaint::paint(Canvas& canvas, Offset offset)
{
    if (m_painter) {
        canvas.save();
        canvas.translate(offset.dx, offset.dy);
        m_painter->paint(canvas, size());
        canvas.restore();
    }
    paintChildren(canvas, offset);
}

std::unique_ptr<RenderBox> CustomPaint::createRenderObject(BuildContext&) const
{
    return std::make_unique<RenderCustomPaint>(m_painter);
}

void CustomPaint::updateRenderObject(BuildContext&, RenderBox& box) const
{
    static_cast<RenderCustomPaint&>(box).setPainter(m_painter);
}

// ---- Container -----------------------------------------------------------------------------------------------------

WidgetRef Container::build(BuildContext&) const
{
    auto const& o = m_options;
    WidgetRef current = m_child;
    if (!current && !(o.constraints && o.constraints->isTight()) && !(o.width && o.height))
        current = make<ConstrainedBox>(BoxConstraints::expand(), nullptr);
    if (o.alignment)
        current = make<Align>(AlignConfig {*o.alignment, std::nullopt, std::nullopt}, current);
    EdgeInsets padding = o.padding.value_or(EdgeInsets {});
    if (o.decoration && o.decoration->border) {
        double const w = o.decoration->border->width;
        padding = {padding.left + w, padding.top + w, padding.right + w, padding.bottom + w};
    }
    if (padding != EdgeInsets {})
        current = make<Padding>(padding, current);
    if (o.color)
        current = make<ColoredBox>(*o.color, current);
    if (o.decoration)
        current = make<DecoratedBox>(*o.decoration, current);
    std::optional<BoxConstraints> constraints = o.constraints;
    if (o.width || o.height)
        constraints
            = constraints ? constraints->tighten(o.width, o.height) : BoxConstraints::tightFor(o.width, o.height);
    if (constraints)
        current = make<ConstrainedBox>(*constraints, current);
    if (o.margin)
        current = make<Padding>(*o.margin, current);
    return current;
}

} // namespace inkvane
