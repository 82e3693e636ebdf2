#pragma once

#include "engine/runtime/window_controller.hpp"
#include "engine/widgets/framework.hpp"

#include <memory>

// Several native windows from one widget tree: each window widget shows its subtree in its controller's view, and a
// view collection holds the windows. Everything above the windows (themes, registries) is shared by all of them.
namespace inkvane {

// Shows its child in the view of its controller's window: the child gets that view's data (View.of), its pointer
// and key events, its focus and its cursor. Removing the widget unmounts the child; the window itself stays until
// its controller destroys it.
class WindowWidget : public Widget {
public:
    WindowWidget(std::shared_ptr<WindowController> controller, WidgetRef child, KeyRef key = {})
        : Widget(std::move(key))
        , m_controller(std::move(controller))
        , m_child(std::move(child))
    {
    }
    std::shared_ptr<WindowController> const& controller() const { return m_controller; }
    WidgetRef const& child() const { return m_child; }
    std::unique_ptr<Element> createElement() const override;

private:
    std::shared_ptr<WindowController> m_controller;
    WidgetRef m_child;
};

class RegularWindow final : public WindowWidget {
public:
    RegularWindow(std::shared_ptr<RegularWindowController> controller, WidgetRef child, KeyRef key = {})
        : WindowWidget(std::move(controller), std::move(child), std::move(key))
    {
    }
};

class DialogWindow final : public WindowWidget {
public:
    DialogWindow(std::shared_ptr<DialogWindowController> controller, WidgetRef child, KeyRef key = {})
        : WindowWidget(std::move(controller), std::move(child), std::move(key))
    {
    }
};

// The windows of the application, in order; keyed windows keep their state when the list changes.
class ViewCollection final : public Widget {
public:
    explicit ViewCollection(WidgetList views, KeyRef key = {})
        : Widget(std::move(key))
        , m_views(std::move(views))
    {
    }
    WidgetList const& views() const { return m_views; }
    std::unique_ptr<Element> createElement() const override;

private:
    WidgetList m_views;
};

// Runs the widget tree of a multi-window application: frames come from the engine's scheduler, and there is no
// implicit view (every window is one the tree makes). A second call replaces the root widget. UI loop only.
void runWidget(WidgetRef root);

} // namespace inkvane
