#include "platform/appkit/view.hpp"

#include <algorithm>

namespace inkvane::appkit {

runtime::Class& View::viewClass()
{
    static runtime::Class& cls = runtime::Class::define("NSView");
    return cls;
}

View::View(runtime::Class& cls)
    : Object(cls)
{
}

void View::setWantsLayer(bool wants)
{
    m_wantsLayer = wants;
    if (wants && !m_layer)
        m_layer.emplace();
}

void View::addSubview(std::shared_ptr<View> view, WindowOrdering position, View* relativeTo)
{
    if (!view || view.get() == this)
        return;
    view->removeFromSuperview();
    view->m_superview = this;
    auto anchor
        = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto const& v) { return v.get() == relativeTo; });
    if (anchor == m_subviews.end())
        anchor = position == WindowOrdering::below ? m_subviews.begin() : m_subviews.end();
    else if (position != WindowOrdering::below)
        ++anchor;
    m_subviews.insert(anchor, std::move(view));
}

void View::removeFromSuperview()
{
    View* parent = m_superview;
    if (!parent)
        return;
    m_superview = nullptr;
    auto self = shared_from_this(); // keep alive while the parent lets go
    std::erase_if(parent->m_subviews, [&](auto const& v) { return v.get() == this; });
    std::erase_if(parent->m_constraints, [&](auto const& c) { return c.first == this || c.second == this; });
}

runtime::Class& VisualEffectView::visualEffectViewClass()
{
    static runtime::Class& cls = runtime::Class::define("NSVisualEffectView", &View::viewClass());
    return cls;
}

VisualEffectView::VisualEffectView()
    : View(visualEffectViewClass())
{
}

runtime::Class& ViewController::viewControllerClass()
{
    static runtime::Class& cls = runtime::Class::define("NSViewController");
    return cls;
}

ViewController::ViewController(runtime::Class& cls)
    : Object(cls)
{
}

} // namespace inkvane::appkit
