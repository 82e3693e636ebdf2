#include "engine/runtime/input_router.hpp"

#include "engine/foundation/event_loop.hpp"
#include "engine/runtime/frame_scheduler.hpp"
#include "engine/runtime/view.hpp"

#include "platform/appkit/window.hpp"

#include <algorithm>
#include <utility>

namespace inkvane {

namespace {

using appkit::EventType;

// How far one notch of a wheel scrolls, in points.
constexpr double kScrollPerNotch = 20;

int buttonOf(EventType type)
{
    switch (type) {
    case EventType::leftMouseDown:
    case EventType::leftMouseUp: return kPrimaryButton;
    case EventType::rightMouseDown:
    case EventType::rightMouseUp: return kSecondaryButton;
    default: return 0;
    }
}

unsigned modifiersOf(std::uint64_t flags)
{
    unsigned m = 0;
    if (flags & appkit::modifier::shift)
        m |= key_modifiers::shift;
    if (flags & appkit::modifier::control)
        m |= key_modifiers::control;
    if (flags & appkit::modifier::option)
        m |= key_modifiers::alt;
    if (flags & appkit::modifier::command)
        m |= key_modifiers::meta;
    if (flags & appkit::modifier::capsLock)
        m |= key_modifiers::capsLock;
    return m;
}

// The modifier bit a modifier key holds down, 0 for other keys.
unsigned modifierKeyBit(LogicalKey key)
{
    using namespace logical_keys;
    if (key == shiftLeft || key == shiftRight)
        return key_modifiers::shift;
    if (key == controlLeft || key == controlRight)
        return key_modifiers::control;
    if (key == altLeft || key == altRight)
        return key_modifiers::alt;
    if (key == metaLeft || key == metaRight)
        return key_modifiers::meta;
    return 0;
}

std::chrono::microseconds now() { return engineTime(); }

} // namespace

InputRouter& InputRouter::instance()
{
    static InputRouter& router = *new InputRouter;
    return router;
}

void InputRouter::handlePlatformEvent(std::int64_t viewId, appkit::Event const& event)
{
    if (event.type == EventType::keyDown || event.type == EventType::keyUp)
        handleKey(viewId, event);
    else
        handlePointer(viewId, event);
}

void InputRouter::forgetView(std::int64_t viewId)
{
    if (m_captured == viewId) {
        m_captured.reset();
        m_buttons = 0;
        m_exitPending = false;
    }
}

std::optional<Offset> InputRouter::positionIn(std::int64_t viewId, appkit::Point screenPoint)
{
    EngineView* view = EngineView::byId(viewId);
    auto window = view ? view->window() : nullptr;
    if (!window)
        return std::nullopt;
    appkit::Rect const f = window->frame();
    return Offset {screenPoint.x - f.x, f.y + f.height - screenPoint.y};
}

void InputRouter::postExit(std::int64_t viewId)
{
    postTask([viewId] {
        if (EngineView* view = EngineView::byId(viewId))
            view->deliverPointerExit();
    });
}

void InputRouter::cancelCapture(appkit::Point screenPoint)
{
    auto const captured = m_captured;
    m_captured.reset();
    m_buttons = 0;
    m_exitPending = false;
    if (!captured)
        return;
    PointerEvent cancel;
    cancel.type = PointerEventType::cancel;
    cancel.viewId = *captured;
    cancel.position = positionIn(*captured, screenPoint).value_or(Offset {});
    cancel.timeStamp = now();
    postTask([cancel] {
        if (EngineView* view = EngineView::byId(cancel.viewId))
            view->deliverPointer(cancel);
    });
}

void InputRouter::handlePointer(std::int64_t viewId, appkit::Event const& event)
{
    if (event.type == EventType::mouseExited) {
        if (m_captured)
            m_exitPending = m_exitPending || *m_captured == viewId;
        else
            postExit(viewId);
        return;
    }
    auto window = event.window.lock();
    if (!window)
        return;
    appkit::Rect const frame = window->frame();
    appkit::Point const screen {frame.x + event.locationInWindow.x, frame.y + event.locationInWindow.y};

    PointerEvent out;
    out.timeStamp = now();
    if (event.subtype == appkit::EventSubtype::tabletPoint) {
        out.kind = PointerDeviceKind::stylus;
        out.pressure = std::clamp(event.pressure, 0.0, 1.0);
        out.pressureMin = 0;
        out.pressureMax = 1;
    }

    switch (event.type) {
    case EventType::leftMouseDown:
    case EventType::rightMouseDown: {
        if (m_buttons & buttonOf(event.type))
            cancelCapture(screen); // pressed again: its release was lost
        bool const first = m_buttons == 0;
        m_buttons |= buttonOf(event.type);
        if (first)
            m_captured = viewId;
        out.type = first ? PointerEventType::down : PointerEventType::move;
        break;
    }
    case EventType::leftMouseUp:
    case EventType::rightMouseUp:
        if ((m_buttons & buttonOf(event.type)) == 0)
            return; // a release whose press went elsewhere (before a window appeared under the pointer)
        m_buttons &= ~buttonOf(event.type);
        out.type = m_buttons == 0 ? PointerEventType::up : PointerEventType::move;
        break;
    case EventType::mouseMoved:
        // No button is held any more: a press whose release went elsewhere ends here.
        if (m_buttons != 0)
            cancelCapture(screen);
        out.type = PointerEventType::hover;
        break;
    case EventType::mouseEntered:
        // Entered without a move (the window began to take input under a resting pointer): a hover where it rests.
        if (m_buttons != 0)
            return;
        out.type = PointerEventType::hover;
        break;
    case EventType::leftMouseDragged:
    case EventType::rightMouseDragged:
        out.type = m_buttons != 0 ? PointerEventType::move : PointerEventType::hover;
        break;
    case EventType::scrollWheel:
        out.type = PointerEventType::scroll;
        out.scrollDelta = {0, -event.scrollingDeltaY * kScrollPerNotch};
        break;
    default: return;
    }
    out.buttons = m_buttons;

    std::int64_t target = viewId;
    if (m_captured && out.type != PointerEventType::hover && out.type != PointerEventType::scroll)
        target = *m_captured;
    bool exitAfter = false;
    if (out.type == PointerEventType::up) {
        m_captured.reset();
        exitAfter = std::exchange(m_exitPending, false);
    }
    if (auto position = positionIn(target, screen)) {
        out.position = *position;
        out.viewId = target;
        postTask([out] {
            if (EngineView* view = EngineView::byId(out.viewId))
                view->deliverPointer(out);
        });
    }
    if (exitAfter)
        postExit(target);
}

void InputRouter::handleKey(std::int64_t viewId, appkit::Event const& event)
{
    KeyEvent out;
    bool const down = event.type == EventType::keyDown;
    out.type = !down ? KeyEventType::up : event.isARepeat ? KeyEventType::repeat : KeyEventType::down;
    out.logicalKey = logicalKeyOf(event.keySymbol);
    out.physicalKey = event.keyCode;
    if (down)
        out.character = event.characters;
    out.timeStamp = now();
    // The platform reports the modifiers held before the event; a modifier key's own event changes them.
    unsigned modifiers = modifiersOf(event.modifierFlags);
    if (unsigned bit = modifierKeyBit(out.logicalKey))
        modifiers = down ? (modifiers | bit) : (modifiers & ~bit);
    out.modifiers = modifiers;
    postTask([viewId, out] {
        detail::setKeyboardModifiers(out.modifiers);
        if (EngineView* view = EngineView::byId(viewId))
            view->deliverKey(out);
    });
}

LogicalKey InputRouter::logicalKeyOf(std::uint32_t symbol)
{
    using namespace logical_keys;
    struct Special {
        std::uint32_t symbol;
        LogicalKey key;
    };
    // X key symbols of the keys without a printed character.
    static constexpr Special kSpecials[] = {
        {0xff1b, escape},
        {0xff0d, enter},
        {0xff8d, enter},
        {0xff09, tab},
        {0xfe20, tab},
        {0xff08, backspace},
        {0xffff, deleteKey},
        {0xff9f, deleteKey},
        {0xff51, arrowLeft},
        {0xff52, arrowUp},
        {0xff53, arrowRight},
        {0xff54, arrowDown},
        {0xff50, home},
        {0xff57, end},
        {0xff55, pageUp},
        {0xff56, pageDown},
        {0xffe1, shiftLeft},
        {0xffe2, shiftRight},
        {0xffe3, controlLeft},
        {0xffe4, controlRight},
        {0xffe9, altLeft},
        {0xffea, altRight},
        {0xffeb, metaLeft},
        {0xffec, metaRight},
        {0xffe7, metaLeft},
        {0xffe8, metaRight},
        {0xffe5, capsLock},
    };
    for (auto const& s : kSpecials) {
        if (s.symbol == symbol)
            return s.key;
    }
    char32_t c = 0;
    if ((symbol >= 0x20 && symbol <= 0x7e) || (symbol >= 0xa0 && symbol <= 0xff))
        c = symbol; // Latin-1 key symbols are their code points
    else if (symbol >= 0x01000100 && symbol <= 0x0110ffff)
        c = symbol - 0x01000000;
    if (c >= U'A' && c <= U'Z')
        c = c - U'A' + U'a';
    if (c != 0)
        return LogicalKey::printable(c);
    if (symbol == 0)
        return unidentified;
    // Any other key keeps an identity of its own.
    return LogicalKey::special(0x1000000 + symbol);
}

} // namespace inkvane
