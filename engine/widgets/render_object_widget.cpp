#include "engine/widgets/render_object_widget.hpp"

namespace inkvane {

namespace {

class ParentDataElement final : public ProxyElement {
public:
    using ProxyElement::ProxyElement;
    ParentDataWidget const* parentDataWidget() const override
    {
        return &static_cast<ParentDataWidget const&>(widget());
    }

private:
    void updated(Widget const&) override
    {
        if (RenderObjectElement* ancestor = ancestorRenderObjectElement())
            ancestor->refreshChildren();
    }
};

} // namespace

std::unique_ptr<Element> RenderObjectWidget::createElement() const
{
    return std::make_unique<RenderObjectElement>(shared_from_this());
}

std::unique_ptr<Element> ParentDataWidget::createElement() const
{
    return std::make_unique<ParentDataElement>(shared_from_this());
}

RenderObjectElement::~RenderObjectElement() = default;

void RenderObjectElement::mount(Element* parent)
{
    Element::mount(parent);
    m_renderObject = static_cast<RenderObjectWidget const&>(widget()).createRenderObject(*this);
    updateChildren(static_cast<RenderObjectWidget const&>(widget()).childWidgets());
}

void RenderObjectElement::update(WidgetRef newWidget)
{
    Element::update(std::move(newWidget));
    auto const& w = static_cast<RenderObjectWidget const&>(widget());
    runReported("Exception caught by widgets library", [&] { w.updateRenderObject(*this, *m_renderObject); });
    updateChildren(w.childWidgets());
}

void RenderObjectElement::performRebuild()
{
    updateChildren(static_cast<RenderObjectWidget const&>(widget()).childWidgets());
}

void RenderObjectElement::unmount()
{
    for (auto& child : m_children)
        child->unmount();
    m_children.clear();
    Element::unmount();
    m_renderObject.reset();
}

void RenderObjectElement::visitChildren(std::function<void(Element&)> const& visitor) const
{
    for (auto const& child : m_children)
        visitor(*child);
}

void RenderObjectElement::updateChildren(WidgetSpan widgets)
{
    // Children that kept their elements keep their boxes and hints: a box that changes below a component, and a
    // hint that changes, hand themselves over on their own (ComponentElement::performRebuild, ParentDataElement).
    if (updateChildList(m_children, widgets))
        refreshChildren();
}

void RenderObjectElement::refreshChildren()
{
    if (!m_renderObject)
        return;
    // Every update of a render object element comes here (on the UI loop), and nothing here comes back: the lists
    // are kept between calls instead of being made anew each time.
    static std::vector<RenderBox*> boxes;
    static std::vector<ParentDataWidget const*> hints;
    boxes.clear();
    for (auto const& child : m_children) {
        // Walk down to the child's render box, gathering the parent data widgets on the way.
        hints.clear();
        Element* e = child.get();
        RenderBox* box = nullptr;
        while (e) {
            if (RenderObjectElement* r = e->asRenderObjectElement()) {
                box = &r->renderObject();
                break;
            }
            if (ParentDataWidget const* hint = e->parentDataWidget())
                hints.push_back(hint);
            Element* next = nullptr;
            e->visitChildren([&](Element& c) { next = &c; });
            e = next;
        }
        if (!box)
            continue;
        ParentData fresh;
        fresh.offset = box->parentData().offset;
        for (auto* hint : hints)
            hint->applyParentData(fresh);
        ParentData& data = box->parentData();
        bool const changed = data.flex != fresh.flex || data.fit != fresh.fit || data.left != fresh.left
            || data.top != fresh.top || data.right != fresh.right || data.bottom != fresh.bottom
            || data.width != fresh.width || data.height != fresh.height;
        data = fresh;
        if (changed)
            m_renderObject->markNeedsLayout();
        boxes.push_back(box);
    }
    if (boxes != m_renderObject->children())
        m_renderObject->setChildren(boxes);
}

} // namespace inkvane
