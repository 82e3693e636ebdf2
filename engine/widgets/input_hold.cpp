#include "engine/widgets/input_hold.hpp"

#include "engine/foundation/event_loop.hpp"
#include "engine/widgets/binding.hpp"
#include "engine/widgets/focus.hpp"
#include "engine/widgets/widget_view.hpp"

#include <algorithm>

namespace inkvane {

namespace {

// A node that never takes the focus (its box never built) must not keep the input from every window: past this, the
// held events go where they were sent.
constexpr std::chrono::milliseconds kLongestHold {1000};

bool isLive(WidgetView* view)
{
    auto const& views = WidgetsBinding::instance().views();
    return view && std::find(views.begin(), views.end(), view) != views.end();
}

} // namespace

InputHold& InputHold::instance()
{
    static InputHold& hold = *new InputHold;
    return hold;
}

bool InputHold::take(Held held)
{
    if (!m_on)
        return false;
    m_held.push_back(std::move(held));
    return true;
}

bool InputHold::take(WidgetView& view, PointerEvent const& event)
{
    return take(Held {Held::Kind::pointer, &view, event, {}});
}

bool InputHold::takeExit(WidgetView& view) { return take(Held {Held::Kind::exit, &view, {}, {}}); }

bool InputHold::take(WidgetView& view, KeyEvent const& event) { return take(Held {Held::Kind::key, &view, {}, event}); }

void InputHold::begin(FocusNode& node)
{
    m_node = &node;
    if (m_on)
        return;
    m_on = true;
    m_guard = Timer::run(kLongestHold, [this] {
        if (m_on)
            release(nullptr);
    });
}

void InputHold::focusTaken(FocusNode& node, WidgetView& view)
{
    if (holdsFor(&node))
        release(&view);
}

void InputHold::end(FocusNode& node)
{
    if (!holdsFor(&node))
        return;
    // Not now: the node may be going in the middle of a frame. The events keep their place until then.
    m_node = nullptr;
    WidgetsBinding::instance().addPostFrameCallback([this](auto) {
        if (m_on && !m_node)
            release(nullptr);
    });
}

void InputHold::release(WidgetView* keysTo)
{
    m_on = false;
    m_node = nullptr;
    if (m_guard)
        m_guard->cancel();
    m_guard.reset();
    while (!m_held.empty() && !m_on) {
        Held const held = std::move(m_held.front());
        m_held.pop_front();
        WidgetView* view = held.kind == Held::Kind::key && isLive(keysTo) ? keysTo : held.view;
        if (!isLive(view))
            continue;
        switch (held.kind) {
        case Held::Kind::pointer: view->dispatchPointerEvent(held.pointer); break;
        case Held::Kind::exit: view->dispatchPointerExit(); break;
        case Held::Kind::key: view->dispatchKeyEvent(held.key); break;
        }
    }
}

} // namespace inkvane
