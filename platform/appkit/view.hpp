#pragma once

#include "platform/appkit/color.hpp"
#include "platform/runtime/object.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Views, their layers, view controllers and visual-effect views: a small tree that records what is asked of it.
// The engine's root view reads its layer background to decide whether to clear to transparent. Main thread only.
namespace inkvane::appkit {

struct Event;
class Window;

struct Layer {
    Color backgroundColor;
    bool opaque = false;
};

enum class WindowOrdering : int { below = -1, out = 0, above = 1 };

// An equality constraint between one edge of a view and the same edge of another view.
struct Constraint {
    enum class Edge { top, bottom, leading, trailing };
    Edge edge;
    class View* first;
    class View* second;
    bool active = false;
};

class View : public runtime::Object, public std::enable_shared_from_this<View> {
public:
    static runtime::Class& viewClass(); // "NSView"
    explicit View(runtime::Class& cls = viewClass());

    bool wantsLayer() const { return m_wantsLayer; }
    // A layer-backed view gets a layer at once.
    void setWantsLayer(bool wants);
    Layer* layer() { return m_layer ? &*m_layer : nullptr; }

    std::vector<std::shared_ptr<View>> const& subviews() const { return m_subviews; }
    View* superview() const { return m_superview; }
    // Adds view relative to another subview (or to all when relativeTo is null): below goes behind, above in front.
    void addSubview(
        std::shared_ptr<View> view, WindowOrdering position = WindowOrdering::above, View* relativeTo = nullptr);
    void removeFromSuperview();

    bool translatesAutoresizingMaskIntoConstraints() const { return m_translatesMask; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool on) { m_translatesMask = on; }
    std::vector<Constraint>& constraints() { return m_constraints; }

private:
    bool m_wantsLayer = false;
    std::optional<Layer> m_layer;
    std::vector<std::shared_ptr<View>> m_subviews;
    View* m_superview = nullptr;
    bool m_translatesMask = true;
    std::vector<Constraint> m_constraints;
};

class VisualEffectView : public View {
public:
    static runtime::Class& visualEffectViewClass(); // "NSVisualEffectView"
    VisualEffectView();

    enum class State : int { followsWindowActiveState = 0, active = 1, inactive = 2 };
    enum class BlendingMode : int { behindWindow = 0, withinWindow = 1 };

    State state = State::followsWindowActiveState;
    int material = 0;
    BlendingMode blendingMode = BlendingMode::behindWindow;
};

class ViewController : public runtime::Object {
public:
    static runtime::Class& viewControllerClass(); // "NSViewController"
    explicit ViewController(runtime::Class& cls = viewControllerClass());

    std::shared_ptr<View> const& view() const { return m_view; }
    void setView(std::shared_ptr<View> view) { m_view = std::move(view); }

    // The window whose content view controller this is; null when none. A controller given to another window
    // moves there, with its view.
    std::shared_ptr<Window> window() const { return m_window.lock(); }
    // The input events of that window; the default takes none.
    virtual void handleEvent(Event const&) {}

protected:
    // Called after the controller moved to another window or left its window, on the thread that moved it.
    virtual void windowChanged() {}

private:
    friend class Window;
    std::shared_ptr<View> m_view;
    std::weak_ptr<Window> m_window;
};

} // namespace inkvane::appkit
