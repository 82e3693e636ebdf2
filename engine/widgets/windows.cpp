#include "engine/widgets/windows.hpp"

#include "engine/runtime/view.hpp"
#include "engine/widgets/binding.hpp"
#include "engine/widgets/render_object_widget.hpp"
#include "engine/widgets/widget_view.hpp"

namespace inkvane {

namespace {

SystemMouseCursor systemCursor(MouseCursor cursor)
{
    switch (cursor) {
    case MouseCursor::none: return SystemMouseCursor::none;
    case MouseCursor::move: return SystemMouseCursor::move;
    case MouseCursor::click: return SystemMouseCursor::click;
    case MouseCursor::text: return SystemMouseCursor::text;
    case MouseCursor::defer:
    case MouseCursor::basic: break;
    }
    return SystemMouseCursor::basic;
}

ViewData dataOf(EngineView const& view) { return {view.viewId(), view.devicePixelRatio(), view.size()}; }

class WindowElement final : public Element {
public:
    using Element::Element;

    void mount(Element* parent) override
    {
        Element::mount(parent);
        EngineView& engineView = controller().view();
        m_host = std::make_unique<WidgetView>(dataOf(engineView));
        m_renderView = std::make_unique<RenderView>(*m_host);
        m_host->setRenderView(m_renderView.get());
        m_renderView->setConfiguration(engineView.size());
        connect(engineView);
        buildChild();
    }

    void update(WidgetRef newWidget) override
    {
        WidgetRef const old = widgetRef(); // keeps the old controller alive until it is disconnected
        Element::update(std::move(newWidget));
        auto const& before = static_cast<WindowWidget const&>(*old).controller();
        if (before.get() != &controller()) {
            disconnect(*before);
            connect(controller().view());
        }
        buildChild();
    }

    void unmount() override
    {
        disconnect(controller());
        if (m_child) {
            m_child->unmount();
            m_child.reset();
        }
        Element::unmount();
        m_renderView.reset();
        m_host.reset();
    }

    void visitChildren(std::function<void(Element&)> const& visitor) const override
    {
        if (m_child)
            visitor(*m_child);
    }

    // A window is a render root of its own: nothing above it holds its render boxes.
    RenderBox* renderObjectBelow() const override { return nullptr; }

protected:
    WidgetView* viewForChildren() const override { return m_host.get(); }
    void performRebuild() override { buildChild(); }

private:
    WindowController& controller() const { return *static_cast<WindowWidget const&>(widget()).controller(); }

    void buildChild()
    {
        m_host->setMetrics(controller().view().size(), controller().view().devicePixelRatio());
        WidgetRef content = make<View>(m_host->data(), static_cast<WindowWidget const&>(widget()).child());
        updateChild(m_child, content);
        m_renderView->setChildren(m_child && m_child->renderObjectBelow()
                ? std::vector<RenderBox*> {m_child->renderObjectBelow()}
                : std::vector<RenderBox*> {});
    }

    void connect(EngineView& view)
    {
        WidgetView* host = m_host.get();
        view.setOnPaint([host](Canvas& canvas, Size) { host->paint(canvas); });
        view.setOnPointerEvent([host](PointerEvent const& event) { host->dispatchPointerEvent(event); });
        view.setOnPointerExit([host] { host->dispatchPointerExit(); });
        view.setOnKeyEvent([host](KeyEvent const& event) { return host->dispatchKeyEvent(event); });
        view.setOnMetricsChanged([this] { markNeedsBuild(); });
        host->onPaintNeeded = [&view](std::optional<Rect> region) {
            if (region)
                view.markNeedsPaint(*region);
            else
                view.markNeedsPaint();
        };
        host->onCursorChanged = [&view](MouseCursor cursor) { view.setCursor(systemCursor(cursor)); };
        host->onTakesKeyboardChanged = [&view](bool takes) { view.setTakesKeyboard(takes); };
        view.setCursor(systemCursor(host->currentCursor()));
        view.markNeedsPaint();
    }

    static void disconnect(WindowController& controller)
    {
        EngineView& view = controller.view();
        view.setOnPaint(nullptr);
        view.setOnPointerEvent(nullptr);
        view.setOnPointerExit(nullptr);
        view.setOnKeyEvent(nullptr);
        view.setOnMetricsChanged(nullptr);
        view.setTakesKeyboard(false);
    }

    std::unique_ptr<WidgetView> m_host;
    std::unique_ptr<RenderView> m_renderView;
    std::unique_ptr<Element> m_child;
};

class ViewCollectionElement final : public Element {
public:
    using Element::Element;
    void mount(Element* parent) override
    {
        Element::mount(parent);
        rebuildViews();
    }
    void update(WidgetRef newWidget) override
    {
        Element::update(std::move(newWidget));
        rebuildViews();
    }
    void unmount() override
    {
        for (auto& child : m_children)
            child->unmount();
        m_children.clear();
        Element::unmount();
    }
    void visitChildren(std::function<void(Element&)> const& visitor) const override
    {
        for (auto const& child : m_children)
            visitor(*child);
    }
    RenderBox* renderObjectBelow() const override { return nullptr; }

protected:
    void performRebuild() override { rebuildViews(); }

private:
    void rebuildViews() { updateChildList(m_children, static_cast<ViewCollection const&>(widget()).views()); }
    std::vector<std::unique_ptr<Element>> m_children;
};

} // namespace

std::unique_ptr<Element> WindowWidget::createElement() const
{
    return std::make_unique<WindowElement>(shared_from_this());
}

std::unique_ptr<Element> ViewCollection::createElement() const
{
    return std::make_unique<ViewCollectionElement>(shared_from_this());
}

void runWidget(WidgetRef root)
{
    WidgetsBinding::ensureInitialized();
    // Lives as long as the process (the application ends by exiting); a later call replaces the root widget.
    static Element* tree = nullptr;
    auto widget = make<Builder>([root](BuildContext&) { return root; });
    if (tree) {
        tree->update(widget);
    } else {
        tree = widget->createElement().release();
        tree->mount(nullptr);
    }
    WidgetsBinding::instance().scheduleFrame();
}

} // namespace inkvane
