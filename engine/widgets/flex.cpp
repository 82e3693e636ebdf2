#include "engine/widgets/flex.hpp"

#include "engine/painting/canvas.hpp"

#include <algorithm>
#include <cmath>

namespace inkvane {

namespace {

double mainOf(Axis a, Size s) { return a == Axis::horizontal ? s.width : s.height; }
double crossOf(Axis a, Size s) { return a == Axis::horizontal ? s.height : s.width; }
Size sizeOf(Axis a, double main, double cross)
{
    return a == Axis::horizontal ? Size {main, cross} : Size {cross, main};
}
Offset offsetOf(Axis a, double main, double cross)
{
    return a == Axis::horizontal ? Offset {main, cross} : Offset {cross, main};
}
double maxMainOf(Axis a, BoxConstraints const& c) { return a == Axis::horizontal ? c.maxWidth : c.maxHeight; }
double maxCrossOf(Axis a, BoxConstraints const& c) { return a == Axis::horizontal ? c.maxHeight : c.maxWidth; }

// Constraints with the main axis between lo and hi and the cross axis between crossLo and crossHi.
BoxConstraints axisConstraints(Axis a, double lo, double hi, double crossLo, double crossHi)
{
    return a == Axis::horizontal ? BoxConstraints {lo, hi, crossLo, crossHi}
                                 : BoxConstraints {crossLo, crossHi, lo, hi};
}

} // namespace

// ---- Flex ----------------------------------------------------------------------------------------------------------

void RenderFlex::performLayout()
{
    Axis const axis = config().direction;
    BoxConstraints const& c = constraints();
    double const maxMain = maxMainOf(axis, c);
    double const maxCross = maxCrossOf(axis, c);
    bool const stretch = config().crossAxisAlignment == CrossAxisAlignment::stretch;
    bool const canFlex = maxMain < kInfinity;
    double const crossLo = stretch ? maxCross : 0;

    int totalFlex = 0;
    double allocated = config().spacing * (children().empty() ? 0 : static_cast<double>(children().size() - 1));
    double crossSize = 0;
    for (RenderBox* child : children()) {
        if (child->parentData().flex > 0 && canFlex) {
            totalFlex += child->parentData().flex;
            continue;
        }
        child->layout(axisConstraints(axis, 0, kInfinity, crossLo, maxCross));
        allocated += mainOf(axis, child->size());
        crossSize = std::max(crossSize, crossOf(axis, child->size()));
    }
    double const free = std::max(0.0, (canFlex ? maxMain : 0) - allocated);
    double const perFlex = totalFlex > 0 ? free / totalFlex : 0;
    for (RenderBox* child : children()) {
        int const flex = child->parentData().flex;
        if (flex <= 0 || !canFlex)
            continue;
        double const share = perFlex * flex;
        double const lo = child->parentData().fit == FlexFit::tight ? share : 0;
        child->layout(axisConstraints(axis, lo, share, crossLo, maxCross));
        allocated += mainOf(axis, child->size());
        crossSize = std::max(crossSize, crossOf(axis, child->size()));
    }
    double const idealMain = config().mainAxisSize == MainAxisSize::max && canFlex ? maxMain : allocated;
    if (stretch && maxCross < kInfinity)
        crossSize = maxCross;
    setSize(c.constrain(sizeOf(axis, idealMain, crossSize)));
    placeChildren(allocated);
}

// Puts the laid-out children along the main axis by the alignment and across it by the cross alignment.
void RenderFlex::placeChildren(double allocated)
{
    Axis const axis = config().direction;
    double const actualMain = mainOf(axis, size());
    double const actualCross = crossOf(axis, size());
    double const remaining = std::max(0.0, actualMain - allocated);
    double leading = 0, between = config().spacing;
    switch (config().mainAxisAlignment) {
    case MainAxisAlignment::start: break;
    case MainAxisAlignment::end: leading = remaining; break;
    case MainAxisAlignment::center: leading = remaining / 2; break;
    case MainAxisAlignment::spaceBetween:
        if (children().size() > 1)
            between += remaining / static_cast<double>(children().size() - 1);
        break;
    }
    double position = leading;
    for (RenderBox* child : children()) {
        double const childCross = crossOf(axis, child->size());
        double cross = 0;
        switch (config().crossAxisAlignment) {
        case CrossAxisAlignment::start:
        case CrossAxisAlignment::stretch: break;
        case CrossAxisAlignment::end: cross = actualCross - childCross; break;
        case CrossAxisAlignment::center: cross = (actualCross - childCross) / 2; break;
        }
        child->parentData().offset = offsetOf(axis, position, cross);
        position += mainOf(axis, child->size()) + between;
    }
}

// Along the main axis: the inflexible children's sizes plus the flexible ones', each flexible child given the
// share that fits its own size. Across: the largest child, with the flexible children given their share of extent.
double RenderFlex::intrinsic(Axis measured, double extent, bool max)
{
    Axis const axis = config().direction;
    auto measure = [&](RenderBox* child, Axis along, double ext) {
        if (along == Axis::horizontal)
            return max ? child->getMaxIntrinsicWidth(ext) : child->getMinIntrinsicWidth(ext);
        return max ? child->getMaxIntrinsicHeight(ext) : child->getMinIntrinsicHeight(ext);
    };
    double const spacing = config().spacing * (children().empty() ? 0 : static_cast<double>(children().size() - 1));
    if (measured == axis) {
        double inflexible = 0, perFlex = 0;
        int totalFlex = 0;
        for (RenderBox* child : children()) {
            int const flex = child->parentData().flex;
            double const s = measure(child, axis, extent);
            if (flex > 0) {
                totalFlex += flex;
                perFlex = std::max(perFlex, s / flex);
            } else {
                inflexible += s;
            }
        }
        return perFlex * totalFlex + inflexible + spacing;
    }
    int totalFlex = 0;
    double inflexibleMain = 0, largest = 0;
    for (RenderBox* child : children()) {
        if (child->parentData().flex > 0) {
            totalFlex += child->parentData().flex;
            continue;
        }
        double const main = axis == Axis::horizontal ? child->getMaxIntrinsicWidth(kInfinity)
                                                     : child->getMaxIntrinsicHeight(kInfinity);
        inflexibleMain += main;
        largest = std::max(largest, measure(child, measured, main));
    }
    double const perFlex
        = totalFlex > 0 ? std::max(0.0, (std::isinf(extent) ? 0 : extent - inflexibleMain - spacing) / totalFlex) : 0;
    for (RenderBox* child : children())
        if (int const flex = child->parentData().flex; flex > 0)
            largest = std::max(largest, measure(child, measured, std::isinf(extent) ? kInfinity : perFlex * flex));
    return largest;
}

double RenderFlex::computeMinIntrinsicWidth(double h) { return intrinsic(Axis::horizontal, h, false); }
double RenderFlex::computeMaxIntrinsicWidth(double h) { return intrinsic(Axis::horizontal, h, true); }
double RenderFlex::computeMinIntrinsicHeight(double w) { return intrinsic(Axis::vertical, w, false); }
double RenderFlex::computeMaxIntrinsicHeight(double w) { return intrinsic(Axis::vertical, w, true); }

// ---- Stack ---------------------------------------------------------------------------------------------------------

void RenderStack::performLayout()
{
    BoxConstraints const& c = constraints();
    BoxConstraints const inner = config().fit == StackFit::expand ? BoxConstraints::tight(c.biggest()) : c.loosen();
    bool any = false;
    double width = c.minWidth, height = c.minHeight;
    for (RenderBox* child : children()) {
        if (child->parentData().isPositioned())
            continue;
        any = true;
        child->layout(inner);
        width = std::max(width, child->size().width);
        height = std::max(height, child->size().height);
    }
    setSize(any ? c.constrain({width, height}) : c.biggest());
    for (RenderBox* child : children()) {
        ParentData& d = child->parentData();
        if (!d.isPositioned()) {
            d.offset = config().alignment.alongSize(size(), child->size());
            continue;
        }
        BoxConstraints childConstraints;
        if (d.left && d.right)
            childConstraints = childConstraints.tighten(std::max(0.0, size().width - *d.right - *d.left), std::nullopt);
        else if (d.width)
            childConstraints = childConstraints.tighten(*d.width, std::nullopt);
        if (d.top && d.bottom)
            childConstraints
                = childConstraints.tighten(std::nullopt, std::max(0.0, size().height - *d.bottom - *d.top));
        else if (d.height)
            childConstraints = childConstraints.tighten(std::nullopt, *d.height);
        child->layout(childConstraints);
        Offset const aligned = config().alignment.alongSize(size(), child->size());
        double const x = d.left ? *d.left : d.right ? size().width - *d.right - child->size().width : aligned.dx;
        double const y = d.top ? *d.top : d.bottom ? size().height - *d.bottom - child->size().height : aligned.dy;
        d.offset = {x, y};
    }
}

void RenderStack::paint(Canvas& canvas, Offset offset)
{
    paintChildrenClipped(canvas, offset, config().clipBehavior != Clip::none);
}

double RenderStack::largest(double (RenderBox::*measure)(double), double extent)
{
    double result = 0;
    for (RenderBox* child : children())
        if (!child->parentData().isPositioned())
            result = std::max(result, (child->*measure)(extent));
    return result;
}

double RenderStack::computeMinIntrinsicWidth(double h) { return largest(&RenderBox::getMinIntrinsicWidth, h); }
double RenderStack::computeMaxIntrinsicWidth(double h) { return largest(&RenderBox::getMaxIntrinsicWidth, h); }
double RenderStack::computeMinIntrinsicHeight(double w) { return largest(&RenderBox::getMinIntrinsicHeight, w); }
double RenderStack::computeMaxIntrinsicHeight(double w) { return largest(&RenderBox::getMaxIntrinsicHeight, w); }

// ---- Wrap ----------------------------------------------------------------------------------------------------------

namespace {

// Places items of the given sizes in runs no wider than maxWidth; returns the extent (widest run, total height)
// and writes each item's offset when asked to.
Size runLayout(std::vector<Size> const& items, double maxWidth, WrapConfig const& config, std::vector<Offset>* offsets)
{
    double runWidth = 0, runHeight = 0, top = 0, widest = 0;
    size_t runStart = 0;
    std::vector<double> xs(items.size());
    auto finishRun = [&](size_t end) {
        if (offsets)
            for (size_t k = runStart; k < end; ++k)
                (*offsets)[k] = {xs[k], top};
        widest = std::max(widest, runWidth);
        top += runHeight + config.runSpacing;
        runStart = end;
        runWidth = runHeight = 0;
    };
    for (size_t i = 0; i < items.size(); ++i) {
        double const w = items[i].width;
        if (i > runStart && runWidth + config.spacing + w > maxWidth + 1e-9)
            finishRun(i);
        xs[i] = i > runStart ? runWidth + config.spacing : 0;
        runWidth = xs[i] + w;
        runHeight = std::max(runHeight, items[i].height);
    }
    if (!items.empty())
        finishRun(items.size());
    return {widest, items.empty() ? 0 : top - config.runSpacing};
}

} // namespace

void RenderWrap::performLayout()
{
    std::vector<Size> sizes;
    for (RenderBox* child : children()) {
        child->layout(BoxConstraints {0, constraints().maxWidth, 0, kInfinity});
        sizes.push_back(child->size());
    }
    std::vector<Offset> offsets(sizes.size());
    Size const extent = runLayout(sizes, constraints().maxWidth, config(), &offsets);
    for (size_t i = 0; i < children().size(); ++i)
        children()[i]->parentData().offset = offsets[i];
    setSize(constraints().constrain(extent));
}

double RenderWrap::computeMinIntrinsicWidth(double)
{
    double result = 0;
    for (RenderBox* child : children())
        result = std::max(result, child->getMinIntrinsicWidth(kInfinity));
    return result;
}

double RenderWrap::computeMaxIntrinsicWidth(double)
{
    double result = 0;
    for (RenderBox* child : children())
        result += child->getMaxIntrinsicWidth(kInfinity);
    return result + config().spacing * (children().empty() ? 0 : static_cast<double>(children().size() - 1));
}

double RenderWrap::computeMinIntrinsicHeight(double w) { return computeMaxIntrinsicHeight(w); }

double RenderWrap::computeMaxIntrinsicHeight(double w)
{
    std::vector<Size> sizes;
    for (RenderBox* child : children()) {
        double const childWidth = std::min(child->getMaxIntrinsicWidth(kInfinity), w);
        sizes.push_back({childWidth, child->getMaxIntrinsicHeight(childWidth)});
    }
    return runLayout(sizes, w, config(), nullptr).height;
}

} // namespace inkvane
