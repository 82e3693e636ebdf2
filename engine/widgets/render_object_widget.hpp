#pragma once

#include "engine/widgets/framework.hpp"
#include "engine/widgets/render_box.hpp"

namespace inkvane {

// A widget that configures a render box. Its children (none, one or many) are given by childWidgets.
class RenderObjectWidget : public Widget {
public:
    using Widget::Widget;
    virtual std::unique_ptr<RenderBox> createRenderObject(BuildContext& context) const = 0;
    virtual void updateRenderObject(BuildContext& /*context*/, RenderBox& /*renderObject*/) const {}
    virtual WidgetSpan childWidgets() const { return {}; }
    std::unique_ptr<Element> createElement() const override;
};

class LeafRenderObjectWidget : public RenderObjectWidget {
public:
    using RenderObjectWidget::RenderObjectWidget;
};

class SingleChildRenderObjectWidget : public RenderObjectWidget {
public:
    explicit SingleChildRenderObjectWidget(WidgetRef child = {}, KeyRef key = {})
        : RenderObjectWidget(std::move(key))
        , m_child(std::move(child))
    {
    }
    WidgetRef const& child() const { return m_child; }
    WidgetSpan childWidgets() const override { return {&m_child, m_child ? 1u : 0u}; }

private:
    WidgetRef m_child;
};

class MultiChildRenderObjectWidget : public RenderObjectWidget {
public:
    explicit MultiChildRenderObjectWidget(WidgetList children, KeyRef key = {})
        : RenderObjectWidget(std::move(key))
        , m_children(std::move(children))
    {
    }
    WidgetSpan childWidgets() const override { return m_children; }

private:
    WidgetList m_children;
};

class RenderObjectElement : public Element {
public:
    explicit RenderObjectElement(WidgetRef widget)
        : Element(std::move(widget))
    {
    }
    ~RenderObjectElement() override;
    void mount(Element* parent) override;
    void update(WidgetRef newWidget) override;
    void unmount() override;
    void visitChildren(std::function<void(Element&)> const& visitor) const override;
    RenderBox* renderObjectBelow() const override { return m_renderObject.get(); }
    RenderBox& renderObject() const { return *m_renderObject; }
    RenderObjectElement* asRenderObjectElement() override { return this; }

    // Hands the render boxes of the children, with their parent data, to this element's render box.
    void refreshChildren();

protected:
    void performRebuild() override;
    void updateChildren(WidgetSpan widgets);

private:
    std::unique_ptr<RenderBox> m_renderObject;
    std::vector<std::unique_ptr<Element>> m_children;
};

// Sets layout hints on the render box of its child for the parent that lays it out (Positioned, Expanded).
class ParentDataWidget : public ProxyWidget {
public:
    using ProxyWidget::ProxyWidget;
    virtual void applyParentData(ParentData& data) const = 0;
    std::unique_ptr<Element> createElement() const override;
};

} // namespace inkvane
