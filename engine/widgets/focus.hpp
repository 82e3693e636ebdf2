#pragma once

#include "engine/foundation/change_notifier.hpp"
#include "engine/widgets/framework.hpp"
#include "engine/widgets/hardware_keyboard.hpp"

#include <functional>

namespace inkvane {

class WidgetView;

// A place that can hold the keyboard focus. Key events go to the view's focused node first and then up through its
// ancestors until a handler takes them. Listeners are told when hasFocus changes.
class FocusNode : public ChangeNotifier {
public:
    using KeyHandler = std::function<KeyEventResult(FocusNode&, KeyEvent const&)>;

    FocusNode() = default;
    ~FocusNode() override;

    // This node or one below it holds the focus.
    bool hasFocus() const;
    bool hasPrimaryFocus() const;
    // Takes the focus now when attached to a view, else as soon as it is attached.
    void requestFocus();
    void unfocus();
    void dispose();
    // The node is about to take the focus (its field is built a frame later): from now until its next requestFocus
    // takes effect, every key and pointer event of every view waits, in order; then the keys go to this node and the
    // pointer events where they were sent. So what is typed right after the click that opens a text box goes into
    // it, and a later click cannot overtake it. See InputHold.
    void holdInputUntilFocused();
    // The node will not take the focus after all: the held input goes where it was sent.
    void releaseInput();

    FocusNode* parent() const { return m_parent; }
    WidgetView* view() const { return m_view; }
    KeyHandler onKeyEvent;
    // While this node has its view's focus, the view's window takes the keyboard from whatever program has it (a text
    // field, or a selection that waits for Escape), also a window that otherwise never takes it; afterwards the
    // keyboard goes back.
    bool takesKeyboard = false;

    // Called by the Focus widget that hosts the node.
    void attach(WidgetView* view, FocusNode* parent);
    void detach();

private:
    WidgetView* m_view = nullptr;
    FocusNode* m_parent = nullptr;
    bool m_requestPending = false;
};

// Hosts a focus node in the tree: key events the node gets go to onKeyEvent. With autofocus, the node takes the
// focus after its first frame when nothing in the view has it.
class Focus final : public StatefulWidget {
public:
    struct Options {
        FocusNode* focusNode = nullptr; // null: the widget makes its own
        bool autofocus = false;
        FocusNode::KeyHandler onKeyEvent;
    };
    Focus(Options options, WidgetRef child, KeyRef key = {})
        : StatefulWidget(std::move(key))
        , m_options(std::move(options))
        , m_child(std::move(child))
    {
    }
    Options const& options() const { return m_options; }
    WidgetRef const& child() const { return m_child; }
    std::unique_ptr<StateBase> createState() const override;

    // The node of the nearest Focus above the context, or null.
    static FocusNode* of(BuildContext& context);

private:
    Options m_options;
    WidgetRef m_child;
};

} // namespace inkvane
