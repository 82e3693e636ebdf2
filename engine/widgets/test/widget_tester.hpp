#pragma once

#include "engine/painting/canvas.hpp"
#include "engine/painting/surface.hpp"
#include "engine/widgets/binding.hpp"
#include "engine/widgets/widget_view.hpp"

#include <chrono>
#include <memory>

namespace inkvane::testing {

// Hosts a widget tree in a headless view and pumps frames by hand with a fake clock.
class WidgetTester {
public:
    explicit WidgetTester(WidgetRef root, Size size = {400, 300}, double devicePixelRatio = 1.0)
        : m_view(std::make_unique<WidgetView>(ViewData {0, devicePixelRatio, size}, std::move(root)))
    {
        pump();
    }

    WidgetView& view() { return *m_view; }

    // Advances the clock and runs one frame.
    void pump(std::chrono::milliseconds advance = std::chrono::milliseconds(0))
    {
        clock() += advance;
        WidgetsBinding::instance().handleFrame(clock());
    }
    // Runs frames 16 ms apart for the duration.
    void pumpFor(std::chrono::milliseconds duration)
    {
        for (auto t = std::chrono::milliseconds(0); t < duration; t += std::chrono::milliseconds(16))
            pump(std::chrono::milliseconds(16));
    }
    void pumpWidget(WidgetRef root)
    {
        m_view->setRoot(std::move(root));
        pump();
    }

    // Paints the view into a fresh surface at its device pixel ratio.
    std::unique_ptr<Surface> render()
    {
        double const dpr = m_view->data().devicePixelRatio;
        auto surface = std::make_unique<Surface>(
            static_cast<int>(m_view->data().size.width * dpr), static_cast<int>(m_view->data().size.height * dpr));
        Canvas canvas(*surface);
        canvas.scale(dpr, dpr);
        m_view->paint(canvas);
        return surface;
    }

    void pointer(PointerEventType type, Offset at, int buttons = kPrimaryButton,
        PointerDeviceKind kind = PointerDeviceKind::mouse)
    {
        PointerEvent e;
        e.viewId = m_view->data().viewId;
        e.type = type;
        e.position = at;
        e.buttons = buttons;
        e.kind = kind;
        m_view->dispatchPointerEvent(e);
    }
    void tap(Offset at)
    {
        pointer(PointerEventType::down, at);
        pointer(PointerEventType::up, at, 0);
    }
    void hover(Offset at) { pointer(PointerEventType::hover, at, 0); }

    bool key(LogicalKey key, std::string character = {}, unsigned modifiers = 0, KeyEventType type = KeyEventType::down)
    {
        KeyEvent e;
        e.modifiers = modifiers;
        e.type = type;
        e.logicalKey = key;
        e.character = std::move(character);
        return m_view->dispatchKeyEvent(e);
    }

private:
    static std::chrono::microseconds& clock()
    {
        static std::chrono::microseconds now {1'000'000};
        return now;
    }

    std::unique_ptr<WidgetView> m_view;
};

} // namespace inkvane::testing
