#pragma once

#include "engine/runtime/key_event.hpp"
#include "engine/runtime/pointer_event.hpp"

#include <deque>
#include <memory>

// Input that waits for a focus node about to take the focus (FocusNode::holdInputUntilFocused): a text box the user
// clicks into is built a frame later, and what is typed meanwhile lands on whichever view the window system sends it
// to. While the hold is on, every key and pointer event of every view is queued in order; once the node has taken
// the focus they are delivered again, the keys to the node's view and the pointer events where they were sent. Main
// thread only.
namespace inkvane {

class FocusNode;
class Timer;
class WidgetView;

class InputHold {
public:
    static InputHold& instance();

    // Whether the view's event was taken into the hold; the view handles it otherwise.
    bool take(WidgetView& view, PointerEvent const& event);
    bool takeExit(WidgetView& view);
    bool take(WidgetView& view, KeyEvent const& event);

    // Holds input for node from now on (a hold for another node passes to this one).
    void begin(FocusNode& node);
    // node has taken the focus in view: the held events go on, the keys to that view.
    void focusTaken(FocusNode& node, WidgetView& view);
    // The hold for node ends without the focus (the box went, the node goes): after the next frame, unless another
    // node takes the hold over first, the events go where they were sent.
    void end(FocusNode& node);
    // Compares addresses only: node may be gone.
    bool holdsFor(FocusNode const* node) const { return m_on && m_node == node; }

private:
    InputHold() = default;
    struct Held {
        enum class Kind { pointer, exit, key } kind;
        WidgetView* view;
        PointerEvent pointer;
        KeyEvent key;
    };
    bool take(Held held);
    // Delivers the held events in order until none is left or one of them begins a new hold.
    void release(WidgetView* keysTo);

    bool m_on = false;
    FocusNode* m_node = nullptr;
    std::deque<Held> m_held;
    std::shared_ptr<Timer> m_guard;
};

} // namespace inkvane
