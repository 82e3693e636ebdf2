#include "engine/widgets/layout_builder.hpp"

#include <optional>

namespace inkvane {

namespace {

class RenderLayoutBuilder final : public RenderBox {
public:
    std::function<void(BoxConstraints const&)> onLayout;

protected:
    void performLayout() override
    {
        if (onLayout)
            onLayout(constraints());
        setSize(layoutChild(constraints()));
    }
};

class LayoutBuilderElement final : public RenderObjectElement {
public:
    using RenderObjectElement::RenderObjectElement;

    void mount(Element* parent) override
    {
        RenderObjectElement::mount(parent);
        static_cast<RenderLayoutBuilder&>(renderObject()).onLayout = [this](BoxConstraints const& c) { layoutWith(c); };
    }
    void update(WidgetRef newWidget) override
    {
        Element::update(std::move(newWidget));
        invalidate();
    }

protected:
    void performRebuild() override { invalidate(); }

private:
    void invalidate()
    {
        m_stale = true;
        renderObject().markNeedsLayout();
    }

    void layoutWith(BoxConstraints const& constraints)
    {
        if (!m_stale && m_constraints == constraints)
            return;
        m_stale = false;
        m_constraints = constraints;
        WidgetRef built;
        if (!runReported("Exception caught by widgets library",
                [&] { built = static_cast<const LayoutBuilder&>(widget()).builder()(*this, constraints); }))
            built = std::make_shared<ErrorWidget>("build failed");
        runReported("Exception caught by widgets library", [&] { updateChildren(WidgetList {built}); });
    }

    bool m_stale = true;
    std::optional<BoxConstraints> m_constraints;
};

} // namespace

std::unique_ptr<Element> LayoutBuilder::createElement() const
{
    return std::make_unique<LayoutBuilderElement>(shared_from_this());
}

std::unique_ptr<RenderBox> LayoutBuilder::createRenderObject(BuildContext&) const
{
    return std::make_unique<RenderLayoutBuilder>();
}

} // namespace inkvane
