#include "casement.h"
#include "registry.hpp"

#include "platform/appkit/screen.hpp"

using namespace casement;
namespace appkit = inkvane::appkit;

namespace {

// The library's own panel class; its name makes it an engine window, and like every window of the model it can
// become key and main.
inkvane::runtime::Class& flutterPanelClass()
{
    return inkvane::runtime::Class::define("FlutterPanel", &appkit::Panel::panelClass());
}

appkit::Rect panelContentRect(Window const& window)
{
    if (auto screen = window.screen())
        return screen->frame();
    if (auto main = appkit::Screen::mainScreen())
        return main->frame();
    return window.frame();
}

// Replaces window (number n) by a panel covering its display, which takes over the engine's view controller and the
// number n. Main thread.
void promote(std::int64_t n, WindowPointer const& window, bool floating)
{
    auto panel = appkit::Panel::createPanel(panelContentRect(*window),
        floating ? appkit::style::nonactivatingPanel : appkit::style::borderless, flutterPanelClass());
    auto controller = window->contentViewController();
    panel->setTitle(window->title());
    panel->setOpaque(window->isOpaque());
    panel->setBackgroundColor(window->backgroundColor());
    panel->setHasShadow(window->hasShadow());
    panel->setLevel(window->level());
    panel->setContentViewController(controller);
    panel->setReleasedWhenClosed(false);
    panel->setHidesOnDeactivate(false);
    panel->setMovable(true);
    panel->setRestorable(false);
    panel->setAcceptsMouseMovedEvents(window->acceptsMouseMovedEvents());
    panel->setIgnoresMouseEvents(window->ignoresMouseEvents());
    if (floating)
        panel->setCollectionBehavior(fullScreenAuxiliaryBehavior());

    replaceWindowNumber(n, window->windowNumber(), panel->windowNumber());

    window->orderOut();
    window->setContentViewController(nullptr);
    window->close();
    // The panel holds the engine's controller, so this show is held and announced under n like any other.
    panel->makeKeyAndOrderFront(nullptr);
}

} // namespace

extern "C" {

// Windows are created and moved on the main thread only: a call from elsewhere answers what it can at once and
// hands the swap to the main thread while its loop runs; with no loop running (a plain C host) nothing is swapped.
CASEMENT_API int32_t casement_promote_to_panel(int64_t windowNumber, int32_t floating)
{
    auto promotable = [windowNumber]() -> WindowPointer {
        WindowPointer window = findWindow(windowNumber);
        if (!window || window->isKindOf(appkit::Panel::panelClass()))
            return nullptr;
        return window;
    };
    if (!promotable())
        return -1;
    int32_t result = -1;
    // Looked up again there: the window may have gone or been promoted meanwhile.
    inkvane::dispatch::mainSync([&] {
        if (auto window = promotable()) {
            promote(windowNumber, window, floating != 0);
            result = 0;
        }
    });
    return result;
}

} // extern "C"
