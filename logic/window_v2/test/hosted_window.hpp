#pragma once

#include "engine/runtime/view.hpp"
#include "engine/runtime/window_controller.hpp"
#include "engine/widgets/binding.hpp"
#include "engine/widgets/widget_view.hpp"

#include <memory>

namespace inkvane::testing {

// A widget tree shown in an engine window: the window's view paints the tree and hands it its pointer and key
// events; frames come from the engine's frame scheduler.
class HostedWindow {
public:
    HostedWindow(WindowController& controller, WidgetRef root)
    {
        WidgetsBinding::ensureInitialized();
        EngineView& engineView = controller.view();
        m_view = std::make_unique<WidgetView>(
            ViewData {engineView.viewId(), engineView.devicePixelRatio(), engineView.size()}, std::move(root));
        WidgetView& view = *m_view;
        view.onPaintNeeded = [&engineView] { engineView.markNeedsPaint(); };
        engineView.setOnPaint([&view](Canvas& canvas, Size) { view.paint(canvas); });
        engineView.setOnPointerEvent([&view](PointerEvent const& e) { view.dispatchPointerEvent(e); });
        engineView.setOnKeyEvent([&view](KeyEvent const& e) { return view.dispatchKeyEvent(e); });
        engineView.markNeedsPaint();
    }

    WidgetView& view() { return *m_view; }

private:
    std::unique_ptr<WidgetView> m_view;
};

} // namespace inkvane::testing
