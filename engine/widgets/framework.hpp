#pragma once

#include "engine/foundation/event_loop.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

// The widget framework's core: immutable widgets describe the interface, elements are their live instances in a
// tree, states keep what outlives a rebuild. Everything runs on the UI loop.
namespace inkvane {

class Element;
class InheritedElement;
class ParentDataWidget;
class RenderBox;
class RenderObjectElement;
class WidgetView;
class Widget;
using BuildContext = Element;
using WidgetRef = std::shared_ptr<const Widget>;
using WidgetList = std::vector<WidgetRef>;
// Children as a widget holds them, without a copy of the list.
using WidgetSpan = std::span<const WidgetRef>;

// Tells apart widgets of one type among their siblings, so that a rebuild keeps each one's element and state.
class Key {
public:
    virtual ~Key() = default;
    virtual bool equals(Key const& other) const { return this == &other; }
};
using KeyRef = std::shared_ptr<const Key>;

// A key equal only to itself.
class UniqueKey final : public Key {};

// A key unique in the whole program that leads to the element it is mounted with.
class GlobalKey : public Key {
public:
    // The element of the widget carrying this key, or null while none is mounted.
    BuildContext* currentContext() const { return m_element; }
    // The render box of that element, or null.
    RenderBox* currentRenderBox() const;

private:
    friend class Element;
    mutable Element* m_element = nullptr;
};

bool keysEqual(KeyRef const& a, KeyRef const& b);

template <typename T, typename... Args> std::shared_ptr<const T> make(Args&&... args)
{
    return std::make_shared<const T>(std::forward<Args>(args)...);
}

class Widget : public std::enable_shared_from_this<Widget> {
public:
    explicit Widget(KeyRef key = {})
        : m_key(std::move(key))
    {
    }
    virtual ~Widget() = default;
    Widget(Widget const&) = delete;
    Widget& operator=(Widget const&) = delete;

    KeyRef const& key() const { return m_key; }
    virtual std::unique_ptr<Element> createElement() const = 0;

    // Whether an element showing `oldWidget` can take this widget instead of being replaced.
    static bool canUpdate(Widget const& oldWidget, Widget const& newWidget);

private:
    KeyRef m_key;
};

// A live widget in the tree, and the context its build sees.
class Element {
public:
    explicit Element(WidgetRef widget);
    virtual ~Element();
    Element(Element const&) = delete;
    Element& operator=(Element const&) = delete;

    Widget const& widget() const { return *m_widget; }
    WidgetRef const& widgetRef() const { return m_widget; }
    Element* parent() const { return m_parent; }
    int depth() const { return m_depth; }
    bool mounted() const { return m_mounted; }
    bool dirty() const { return m_dirty; }
    WidgetView* view() const { return m_view; }

    virtual void mount(Element* parent);
    virtual void update(WidgetRef newWidget);
    virtual void unmount();
    virtual void visitChildren(std::function<void(Element&)> const& visitor) const;

    // Schedules a rebuild of this element in the next frame.
    void markNeedsBuild();
    void rebuild();

    // Finds the nearest inherited widget of the type above this element and makes this element depend on it: a
    // change that the inherited widget reports rebuilds this element. Null when there is none.
    template <typename T> const T* dependOnInheritedWidgetOfExactType()
    {
        InheritedElement* found = inheritedElementOf(typeid(T));
        if (!found)
            return nullptr;
        dependOn(*found);
        return static_cast<const T*>(&inheritedWidgetOf(*found));
    }
    // The same without a dependency.
    template <typename T> const T* getInheritedWidgetOfExactType() const
    {
        InheritedElement* found = inheritedElementOf(typeid(T));
        return found ? static_cast<const T*>(&inheritedWidgetOf(*found)) : nullptr;
    }

    // The render box of this element, or of the nearest one below it.
    virtual RenderBox* renderObjectBelow() const;
    RenderBox* findRenderObject() const { return renderObjectBelow(); }
    // The nearest ancestor whose render box holds the render boxes below this element.
    RenderObjectElement* ancestorRenderObjectElement() const;

    // Called when an inherited widget this element depends on changed.
    virtual void didChangeDependencies();

    // What the walks of every rebuild ask of an element, answered without a dynamic_cast: this element as a render
    // object element, and the parent data widget it shows (parent data widgets make the only elements that say so).
    virtual RenderObjectElement* asRenderObjectElement() { return nullptr; }
    virtual ParentDataWidget const* parentDataWidget() const { return nullptr; }

protected:
    // The view the children of this element belong to (an element that hosts a window gives its own).
    virtual WidgetView* viewForChildren() const { return m_view; }
    // Updates a list of children to show the widgets: keyed children find their element by key wherever it was;
    // unkeyed ones take the next unkeyed old element in order when its type fits. Returns false when every child
    // kept its element at its place (only updated), true when the list of elements may have changed.
    bool updateChildList(std::vector<std::unique_ptr<Element>>& children, WidgetSpan widgets);
    // Updates, replaces, creates or removes the child so that it shows newWidget; returns the child afterwards.
    Element* updateChild(std::unique_ptr<Element>& child, WidgetRef const& newWidget);
    virtual void performRebuild() {}
    // The table of inherited elements visible below this one.
    using InheritedTable = std::unordered_map<std::type_index, InheritedElement*>;
    std::shared_ptr<const InheritedTable> m_inheritedTable;

private:
    friend class InheritedElement;
    friend class BuildOwner;
    friend class WidgetView;
    InheritedElement* inheritedElementOf(std::type_index type) const;
    static Widget const& inheritedWidgetOf(InheritedElement const& element);
    void dependOn(InheritedElement& element);

    WidgetRef m_widget;
    Element* m_parent = nullptr;
    WidgetView* m_view = nullptr;
    int m_depth = 0;
    bool m_mounted = false;
    bool m_dirty = false;
    std::set<InheritedElement*> m_dependencies;
};

// An element with one child that it makes by building.
class ComponentElement : public Element {
public:
    using Element::Element;
    void mount(Element* parent) override;
    // Takes the new widget and builds again.
    void update(WidgetRef newWidget) override;
    void unmount() override;
    void visitChildren(std::function<void(Element&)> const& visitor) const override;
    RenderBox* renderObjectBelow() const override;

protected:
    virtual WidgetRef build() = 0;
    void performRebuild() override;
    Element* child() const { return m_child.get(); }

private:
    std::unique_ptr<Element> m_child;
};

// Shown in place of a widget whose build failed.
class ErrorWidget final : public Widget {
public:
    explicit ErrorWidget(std::string message)
        : m_message(std::move(message))
    {
    }
    std::string const& message() const { return m_message; }
    std::unique_ptr<Element> createElement() const override;

private:
    std::string m_message;
};

class StatelessWidget : public Widget {
public:
    using Widget::Widget;
    virtual WidgetRef build(BuildContext& context) const = 0;
    std::unique_ptr<Element> createElement() const override;
};

class StatefulElement;

// The part of a stateful widget that lives as long as its element. The element shares it: deferred work may hold
// a shared or weak pointer to it (shared_from_this) and check mounted() before touching the tree.
class StateBase : public std::enable_shared_from_this<StateBase> {
public:
    virtual ~StateBase() = default;

    bool mounted() const { return m_element && m_element->mounted(); }
    BuildContext& context() const { return *m_element; }
    // Runs fn, then rebuilds the widget in the next frame. Ignored after dispose.
    void setState(std::function<void()> const& fn = {});

    virtual void initState() {}
    virtual void didChangeDependencies() {}
    virtual void didUpdateWidget(Widget const& /*oldWidget*/) {}
    virtual WidgetRef build(BuildContext& context) = 0;
    virtual void dispose() {}

protected:
    Widget const& baseWidget() const { return *m_widget; }

private:
    friend class StatefulElement;
    Element* m_element = nullptr;
    WidgetRef m_widget;
};

// A state bound to its widget type.
template <typename W> class State : public StateBase {
public:
    const W& widget() const { return static_cast<const W&>(baseWidget()); }
};

class StatefulWidget : public Widget {
public:
    using Widget::Widget;
    virtual std::unique_ptr<StateBase> createState() const = 0;
    std::unique_ptr<Element> createElement() const override;
};

class StatefulElement final : public ComponentElement {
public:
    explicit StatefulElement(WidgetRef widget);
    void mount(Element* parent) override;
    void update(WidgetRef newWidget) override;
    void unmount() override;
    void didChangeDependencies() override;
    StateBase& state() const { return *m_state; }

protected:
    WidgetRef build() override;
    void performRebuild() override;

private:
    std::shared_ptr<StateBase> m_state;
    bool m_dependenciesChanged = false;
};

// A widget with one child that passes it through.
class ProxyWidget : public Widget {
public:
    ProxyWidget(WidgetRef child, KeyRef key = {})
        : Widget(std::move(key))
        , m_child(std::move(child))
    {
    }
    WidgetRef const& child() const { return m_child; }

private:
    WidgetRef m_child;
};

class ProxyElement : public ComponentElement {
public:
    using ComponentElement::ComponentElement;
    void update(WidgetRef newWidget) override;

protected:
    WidgetRef build() override;
    virtual void updated(Widget const& /*oldWidget*/) {}
};

// Hands a value down the tree; elements below that depend on it rebuild when updateShouldNotify says so.
class InheritedWidget : public ProxyWidget {
public:
    using ProxyWidget::ProxyWidget;
    virtual bool updateShouldNotify(InheritedWidget const& oldWidget) const = 0;
    std::unique_ptr<Element> createElement() const override;
};

class InheritedElement final : public ProxyElement {
public:
    using ProxyElement::ProxyElement;
    void mount(Element* parent) override;
    void unmount() override;

private:
    friend class Element;
    void updated(Widget const& oldWidget) override;
    std::set<Element*> m_dependents;
};

// Builds its child with a function, for a context below the place it sits in.
class Builder final : public StatelessWidget {
public:
    using BuildFunction = std::function<WidgetRef(BuildContext&)>;
    explicit Builder(BuildFunction builder, KeyRef key = {})
        : StatelessWidget(std::move(key))
        , m_builder(std::move(builder))
    {
    }
    WidgetRef build(BuildContext& context) const override { return m_builder(context); }

private:
    BuildFunction m_builder;
};

// Keeps the dirty elements and rebuilds them, parents first.
class BuildOwner {
public:
    static BuildOwner& instance();
    void scheduleBuildFor(Element& element);
    void buildScope();
    bool hasDirtyElements() const { return !m_dirty.empty(); }
    // Called when an element unmounts, so that it is not rebuilt afterwards.
    void forget(Element& element);

private:
    std::vector<Element*> m_dirty;
    std::vector<Element*> m_batch;
    bool m_building = false;
};

// Runs fn; on an exception reports it as "<context>" on standard error and returns false. A template, so that the
// calls of every rebuild wrap no function object.
template <typename F> bool runReported(char const* context, F&& fn)
{
    try {
        fn();
        return true;
    } catch (...) {
        reportError(context, std::current_exception());
        return false;
    }
}

} // namespace inkvane
