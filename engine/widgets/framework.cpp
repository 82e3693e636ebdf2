#include "engine/widgets/framework.hpp"

#include "engine/foundation/event_loop.hpp"
#include "engine/widgets/binding.hpp"
#include "engine/widgets/render_object_widget.hpp"
#include "engine/widgets/widget_view.hpp"

#include <algorithm>
#include <exception>
#include <utility>

namespace inkvane {

RenderBox* GlobalKey::currentRenderBox() const { return m_element ? m_element->findRenderObject() : nullptr; }

bool keysEqual(KeyRef const& a, KeyRef const& b)
{
    if (!a || !b)
        return !a && !b;
    return a->equals(*b);
}

bool Widget::canUpdate(Widget const& oldWidget, Widget const& newWidget)
{
    return typeid(oldWidget) == typeid(newWidget) && keysEqual(oldWidget.key(), newWidget.key());
}

// ---- Element -------------------------------------------------------------------------------------------------------

namespace {

// Whether updating the child to show the widget keeps that element (and so its render box) rather than making another.
bool keepsChild(Element const* child, WidgetRef const& widget)
{
    return child && widget && (child->widgetRef() == widget || Widget::canUpdate(child->widget(), *widget));
}

} // namespace

Element::Element(WidgetRef widget)
    : m_widget(std::move(widget))
{
}

Element::~Element() = default;

void Element::mount(Element* parent)
{
    m_parent = parent;
    if (parent) {
        m_depth = parent->m_depth + 1;
        m_view = parent->viewForChildren();
        m_inheritedTable = parent->m_inheritedTable;
    }
    m_mounted = true;
    if (auto* global = dynamic_cast<GlobalKey const*>(m_widget->key().get()))
        global->m_element = this;
}

void Element::update(WidgetRef newWidget) { m_widget = std::move(newWidget); }

void Element::unmount()
{
    for (InheritedElement* dependency : m_dependencies)
        dependency->m_dependents.erase(this);
    m_dependencies.clear();
    if (auto* global = dynamic_cast<GlobalKey const*>(m_widget->key().get()); global && global->m_element == this)
        global->m_element = nullptr;
    BuildOwner::instance().forget(*this);
    m_mounted = false;
}

void Element::visitChildren(std::function<void(Element&)> const&) const {}

void Element::markNeedsBuild()
{
    if (!m_mounted || m_dirty)
        return;
    m_dirty = true;
    BuildOwner::instance().scheduleBuildFor(*this);
}

void Element::rebuild()
{
    if (!m_mounted)
        return;
    m_dirty = false;
    performRebuild();
}

void Element::didChangeDependencies() { markNeedsBuild(); }

RenderBox* Element::renderObjectBelow() const
{
    RenderBox* found = nullptr;
    visitChildren([&](Element& child) {
        if (!found)
            found = child.renderObjectBelow();
    });
    return found;
}

RenderObjectElement* Element::ancestorRenderObjectElement() const
{
    for (Element* e = m_parent; e; e = e->m_parent)
        if (RenderObjectElement* r = e->asRenderObjectElement())
            return r;
    return nullptr;
}

InheritedElement* Element::inheritedElementOf(std::type_index type) const
{
    if (!m_inheritedTable)
        return nullptr;
    auto it = m_inheritedTable->find(type);
    return it == m_inheritedTable->end() ? nullptr : it->second;
}

Widget const& Element::inheritedWidgetOf(InheritedElement const& element) { return element.widget(); }

void Element::dependOn(InheritedElement& element)
{
    m_dependencies.insert(&element);
    element.m_dependents.insert(this);
}

Element* Element::updateChild(std::unique_ptr<Element>& child, WidgetRef const& newWidget)
{
    if (!newWidget) {
        if (child) {
            child->unmount();
            child.reset();
        }
        return nullptr;
    }
    if (keepsChild(child.get(), newWidget)) {
        if (child->m_widget != newWidget)
            child->update(newWidget);
        return child.get();
    }
    if (child) {
        child->unmount();
        child.reset();
    }
    child = newWidget->createElement();
    child->mount(this);
    return child.get();
}

namespace {

// Whether the old element at a place would take and keep the widget at the same place in the general matching
// below, for every place: keyed widgets find an element with an equal key, unkeyed ones the next unkeyed element of
// their type, and either keeps its element when the type fits. A rebuild mostly gives the same kinds in the same
// order, and this spares it the moves and lists of that matching.
bool matchesInPlace(std::vector<std::unique_ptr<Element>> const& children, WidgetSpan widgets)
{
    if (children.size() != widgets.size())
        return false;
    for (size_t i = 0; i < widgets.size(); ++i)
        if (!keepsChild(children[i].get(), widgets[i]))
            return false;
    return true;
}

} // namespace

bool Element::updateChildList(std::vector<std::unique_ptr<Element>>& children, WidgetSpan widgets)
{
    if (matchesInPlace(children, widgets)) {
        for (size_t i = 0; i < widgets.size(); ++i)
            updateChild(children[i], widgets[i]);
        return false;
    }
    std::vector<std::unique_ptr<Element>> old;
    old.swap(children);
    children.reserve(widgets.size());
    std::vector<size_t> unkeyed;
    unkeyed.reserve(old.size());
    for (size_t i = 0; i < old.size(); ++i)
        if (!old[i]->widget().key())
            unkeyed.push_back(i);
    size_t nextUnkeyed = 0;
    for (WidgetRef const& w : widgets) {
        if (!w)
            continue;
        std::unique_ptr<Element> slot;
        if (w->key()) {
            for (auto& candidate : old)
                if (candidate && keysEqual(candidate->widget().key(), w->key())) {
                    slot = std::move(candidate);
                    break;
                }
        } else if (nextUnkeyed < unkeyed.size()) {
            auto& candidate = old[unkeyed[nextUnkeyed]];
            if (candidate && Widget::canUpdate(candidate->widget(), *w)) {
                slot = std::move(candidate);
                ++nextUnkeyed;
            }
        }
        updateChild(slot, w);
        children.push_back(std::move(slot));
    }
    for (auto& leftover : old)
        if (leftover)
            leftover->unmount();
    return true;
}

// ---- ComponentElement ----------------------------------------------------------------------------------------------

void ComponentElement::mount(Element* parent)
{
    Element::mount(parent);
    rebuild();
}

void ComponentElement::update(WidgetRef newWidget)
{
    Element::update(std::move(newWidget));
    rebuild();
}

void ComponentElement::unmount()
{
    if (m_child) {
        m_child->unmount();
        m_child.reset();
    }
    Element::unmount();
}

void ComponentElement::visitChildren(std::function<void(Element&)> const& visitor) const
{
    if (m_child)
        visitor(*m_child);
}

RenderBox* ComponentElement::renderObjectBelow() const { return m_child ? m_child->renderObjectBelow() : nullptr; }

void ComponentElement::performRebuild()
{
    WidgetRef built;
    if (!runReported("Exception caught by widgets library", [&] { built = build(); }))
        built = std::make_shared<ErrorWidget>("build failed");
    // A child that takes the new widget keeps its render box (a box that changes further down is handed over by the
    // component that changes it); any other brings new boxes, which the render object element above must take. The
    // old box's address cannot tell: the new box may be made where the old one was freed.
    bool replaced = !keepsChild(m_child.get(), built);
    if (!runReported("Exception caught by widgets library", [&] { updateChild(m_child, built); })) {
        if (m_child) {
            m_child->unmount();
            m_child.reset();
        }
        updateChild(m_child, std::make_shared<ErrorWidget>("build failed"));
        replaced = true;
    }
    if (replaced)
        if (RenderObjectElement* ancestor = ancestorRenderObjectElement())
            ancestor->refreshChildren();
}

namespace {

class ErrorRenderBox final : public RenderBox {
protected:
    void performLayout() override { setSize(constraints().smallest()); }
};

class ErrorElement final : public RenderObjectElement {
public:
    using RenderObjectElement::RenderObjectElement;
};

class StatelessElement final : public ComponentElement {
public:
    using ComponentElement::ComponentElement;

protected:
    WidgetRef build() override { return static_cast<StatelessWidget const&>(widget()).build(*this); }
};

} // namespace

// An error widget takes the smallest size and paints nothing: the report on standard error says what failed.
std::unique_ptr<Element> ErrorWidget::createElement() const
{
    struct ErrorRenderWidget final : RenderObjectWidget {
        std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override
        {
            return std::make_unique<ErrorRenderBox>();
        }
    };
    return std::make_unique<ErrorElement>(std::make_shared<ErrorRenderWidget>());
}

std::unique_ptr<Element> StatelessWidget::createElement() const
{
    return std::make_unique<StatelessElement>(shared_from_this());
}

// ---- State ---------------------------------------------------------------------------------------------------------

void StateBase::setState(std::function<void()> const& fn)
{
    if (!mounted())
        return;
    if (fn)
        fn();
    m_element->markNeedsBuild();
}

std::unique_ptr<Element> StatefulWidget::createElement() const
{
    return std::make_unique<StatefulElement>(shared_from_this());
}

StatefulElement::StatefulElement(WidgetRef widget)
    : ComponentElement(widget)
    , m_state(static_cast<StatefulWidget const&>(*widget).createState())
{
    m_state->m_element = this;
    m_state->m_widget = std::move(widget);
}

void StatefulElement::mount(Element* parent)
{
    Element::mount(parent);
    runReported("Exception caught by widgets library", [&] {
        m_state->initState();
        m_state->didChangeDependencies();
    });
    rebuild();
}

void StatefulElement::update(WidgetRef newWidget)
{
    Element::update(newWidget); // not ComponentElement's: the state hears of the new widget before the build
    WidgetRef old = std::exchange(m_state->m_widget, std::move(newWidget));
    runReported("Exception caught by widgets library", [&] { m_state->didUpdateWidget(*old); });
    rebuild();
}

void StatefulElement::unmount()
{
    ComponentElement::unmount();
    runReported("Exception caught by widgets library", [&] { m_state->dispose(); });
    m_state->m_element = nullptr;
}

void StatefulElement::didChangeDependencies()
{
    m_dependenciesChanged = true;
    markNeedsBuild();
}

void StatefulElement::performRebuild()
{
    if (std::exchange(m_dependenciesChanged, false))
        runReported("Exception caught by widgets library", [&] { m_state->didChangeDependencies(); });
    ComponentElement::performRebuild();
}

WidgetRef StatefulElement::build() { return m_state->build(*this); }

// ---- Proxies and inherited widgets ---------------------------------------------------------------------------------

void ProxyElement::update(WidgetRef newWidget)
{
    WidgetRef old = widgetRef();
    Element::update(std::move(newWidget)); // not ComponentElement's: updated() comes before the build
    updated(*old);
    rebuild();
}

WidgetRef ProxyElement::build() { return static_cast<ProxyWidget const&>(widget()).child(); }

std::unique_ptr<Element> InheritedWidget::createElement() const
{
    return std::make_unique<InheritedElement>(shared_from_this());
}

void InheritedElement::mount(Element* parent)
{
    Element* const above = parent;
    auto table = std::make_shared<InheritedTable>(
        above && above->m_inheritedTable ? *above->m_inheritedTable : InheritedTable {});
    (*table)[typeid(widget())] = this;
    m_inheritedTable = table;
    Element::mount(parent);
    m_inheritedTable = table; // Element::mount copied the parent's table over it
    rebuild();
}

void InheritedElement::unmount()
{
    for (Element* dependent : m_dependents)
        dependent->m_dependencies.erase(this);
    m_dependents.clear();
    ProxyElement::unmount();
}

void InheritedElement::updated(Widget const& oldWidget)
{
    if (!static_cast<InheritedWidget const&>(widget()).updateShouldNotify(
            static_cast<InheritedWidget const&>(oldWidget)))
        return;
    std::vector<Element*> dependents(m_dependents.begin(), m_dependents.end());
    for (Element* dependent : dependents)
        dependent->didChangeDependencies();
}

// ---- BuildOwner ----------------------------------------------------------------------------------------------------

BuildOwner& BuildOwner::instance()
{
    static BuildOwner& owner = *new BuildOwner;
    return owner;
}

void BuildOwner::scheduleBuildFor(Element& element)
{
    m_dirty.push_back(&element);
    WidgetsBinding::instance().scheduleFrame();
}

void BuildOwner::forget(Element& element)
{
    std::replace(m_dirty.begin(), m_dirty.end(), &element, static_cast<Element*>(nullptr));
    std::replace(m_batch.begin(), m_batch.end(), &element, static_cast<Element*>(nullptr));
    element.m_dirty = false;
}

void BuildOwner::buildScope()
{
    if (m_building)
        return;
    m_building = true;
    // Parents first: rebuilding a parent rebuilds (and cleans) its dirty descendants on the way.
    while (!m_dirty.empty()) {
        m_batch.swap(m_dirty);
        m_dirty.clear();
        // Stable: elements of one depth keep the order they were marked in. A batch mostly holds a few elements,
        // which an insertion sort orders without the buffer std::stable_sort takes from the heap every frame.
        auto depthOf = [](Element* e) { return e ? e->depth() : -1; };
        if (m_batch.size() > 32) {
            std::stable_sort(
                m_batch.begin(), m_batch.end(), [&](Element* a, Element* b) { return depthOf(a) < depthOf(b); });
        } else {
            for (size_t i = 1; i < m_batch.size(); ++i) {
                Element* const e = m_batch[i];
                size_t j = i;
                for (; j > 0 && depthOf(m_batch[j - 1]) > depthOf(e); --j)
                    m_batch[j] = m_batch[j - 1];
                m_batch[j] = e;
            }
        }
        // forget() nulls entries of elements unmounted meanwhile.
        for (size_t i = 0; i < m_batch.size(); ++i)
            if (Element* e = m_batch[i]; e && e->dirty())
                e->rebuild();
        m_batch.clear();
    }
    m_building = false;
}

} // namespace inkvane
