#include "engine/widgets/material.hpp"

#include "engine/painting/canvas.hpp"

namespace inkvane {

WidgetRef MaterialApp::build(BuildContext&) const
{
    return make<IconTheme>(IconThemeData {kDefaultIconColor, 24.0}, m_home);
}

WidgetRef Scaffold::build(BuildContext&) const { return make<ColoredBox>(m_background, m_body); }

WidgetRef Material::build(BuildContext&) const
{
    if (m_options.type == MaterialType::transparency)
        return m_child;
    return make<ColoredBox>(m_options.color, m_child);
}

namespace {

MouseRegionOptions inkRegion(InkOptions const& options)
{
    MouseRegionOptions region;
    region.cursor = options.onTap ? MouseCursor::click : MouseCursor::defer;
    region.opaque = false;
    return region;
}

} // namespace

RenderInkResponse::RenderInkResponse(InkOptions options)
    : RenderTapBox(inkRegion(options))
{
    setOptions(std::move(options));
}

void RenderInkResponse::setOptions(InkOptions options)
{
    RenderMouseRegion::setOptions(inkRegion(options));
    setBehavior(HitTestBehavior::opaque);
    onTap = options.onTap;
    m_options = std::move(options);
    markNeedsPaint();
}

void RenderInkResponse::paint(Canvas& canvas, Offset offset)
{
    if (isHovered() && m_options.hoverColor) {
        Rect const rect = Rect::fromLTWH(offset.dx, offset.dy, size().width, size().height);
        Paint fill;
        fill.color = *m_options.hoverColor;
        if (m_options.highlightShape == BoxHighlightShape::circle)
            canvas.drawCircle(rect.center(), std::min(rect.width(), rect.height()) / 2, fill);
        else
            canvas.drawPath(m_options.customBorder.value_or(m_options.borderRadius).toPath(rect), fill);
    }
    paintChildren(canvas, offset);
}

void RenderInkResponse::handleEnter(BoxPointerEvent const& event)
{
    RenderTapBox::handleEnter(event);
    markNeedsPaint();
}

void RenderInkResponse::handleExit(BoxPointerEvent const& event)
{
    RenderTapBox::handleExit(event);
    markNeedsPaint();
}

std::unique_ptr<RenderBox> InkResponse::createRenderObject(BuildContext&) const
{
    return std::make_unique<RenderInkResponse>(m_options);
}

void InkResponse::updateRenderObject(BuildContext&, RenderBox& box) const
{
    static_cast<RenderInkResponse&>(box).setOptions(m_options);
}

} // namespace inkvane
