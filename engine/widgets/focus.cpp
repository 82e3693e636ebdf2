#include "engine/widgets/focus.hpp"

#include "engine/widgets/binding.hpp"
#include "engine/widgets/input_hold.hpp"
#include "engine/widgets/widget_view.hpp"

#include <utility>

namespace inkvane {

FocusNode::~FocusNode() { dispose(); }

bool FocusNode::hasPrimaryFocus() const { return m_view && m_view->primaryFocus() == this; }

bool FocusNode::hasFocus() const
{
    if (!m_view)
        return false;
    for (FocusNode* n = m_view->primaryFocus(); n; n = n->m_parent)
        if (n == this)
            return true;
    return false;
}

void FocusNode::requestFocus()
{
    if (!m_view) {
        m_requestPending = true;
        return;
    }
    m_view->setPrimaryFocus(this);
    InputHold::instance().focusTaken(*this, *m_view);
}

void FocusNode::unfocus()
{
    m_requestPending = false;
    if (hasPrimaryFocus())
        m_view->setPrimaryFocus(nullptr);
}

void FocusNode::dispose()
{
    InputHold::instance().end(*this);
    detach();
}

void FocusNode::holdInputUntilFocused() { InputHold::instance().begin(*this); }

void FocusNode::releaseInput() { InputHold::instance().end(*this); }

void FocusNode::attach(WidgetView* view, FocusNode* parent)
{
    if (m_view && m_view != view)
        detach();
    m_view = view;
    m_parent = parent;
    if (!std::exchange(m_requestPending, false))
        return;
    m_view->setPrimaryFocus(this);
    // Attached in the middle of a build: held input goes on once the frame is done.
    if (InputHold::instance().holdsFor(this))
        WidgetsBinding::instance().addPostFrameCallback([node = this](auto) {
            // A node that went meanwhile ended the hold for itself.
            if (InputHold::instance().holdsFor(node) && node->hasPrimaryFocus())
                InputHold::instance().focusTaken(*node, *node->m_view);
        });
}

void FocusNode::detach()
{
    if (m_view)
        m_view->forgetFocusNode(*this);
    m_view = nullptr;
    m_parent = nullptr;
}

namespace {

// Hands the node of a Focus down to the Focus widgets below it.
class FocusMarker final : public InheritedWidget {
public:
    FocusMarker(FocusNode* node, WidgetRef child)
        : InheritedWidget(std::move(child))
        , m_node(node)
    {
    }
    FocusNode* node() const { return m_node; }
    bool updateShouldNotify(InheritedWidget const& old) const override
    {
        return static_cast<FocusMarker const&>(old).m_node != m_node;
    }

private:
    FocusNode* m_node;
};

class FocusState final : public State<Focus> {
public:
    void initState() override
    {
        if (!widget().options().focusNode)
            m_own = std::make_unique<FocusNode>();
        if (widget().options().autofocus)
            WidgetsBinding::instance().addPostFrameCallback([weak = weak_from_this()](auto) {
                auto self = std::static_pointer_cast<FocusState>(weak.lock());
                if (self && self->mounted() && !self->context().view()->primaryFocus())
                    self->node().requestFocus();
            });
    }
    void dispose() override
    {
        node().onKeyEvent = nullptr;
        node().detach();
    }
    WidgetRef build(BuildContext& context) override
    {
        FocusNode& n = node();
        n.attach(context.view(), Focus::of(context));
        n.onKeyEvent = widget().options().onKeyEvent;
        return make<FocusMarker>(&n, widget().child());
    }
    void didUpdateWidget(Widget const& old) override
    {
        auto const& before = static_cast<Focus const&>(old).options();
        if (before.focusNode != widget().options().focusNode) {
            (before.focusNode ? *before.focusNode : *m_own).detach();
            if (!widget().options().focusNode && !m_own)
                m_own = std::make_unique<FocusNode>();
        }
    }

private:
    FocusNode& node() const { return widget().options().focusNode ? *widget().options().focusNode : *m_own; }
    std::unique_ptr<FocusNode> m_own;
};

} // namespace

std::unique_ptr<StateBase> Focus::createState() const { return std::make_unique<FocusState>(); }

FocusNode* Focus::of(BuildContext& context)
{
    auto const* marker = context.dependOnInheritedWidgetOfExactType<FocusMarker>();
    return marker ? marker->node() : nullptr;
}

HardwareKeyboard& HardwareKeyboard::instance()
{
    static HardwareKeyboard& keyboard = *new HardwareKeyboard;
    return keyboard;
}

} // namespace inkvane
