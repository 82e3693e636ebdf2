#pragma once

#include "engine/widgets/framework.hpp"
#include "logic/services/hotkey_service.hpp"
#include "logic/window_v2/services/casement_service.hpp"
#include "logic/window_v2/services/window_manager.hpp"
#include "logic/window_v2/screenshot_mode_handler.hpp"
#include "logic/window_v2/services/window_v2_screenshot_service.hpp"
#include "packages/casement/lib/casement.hpp"

#include <memory>

namespace inkvane {

// The window-orchestration service, made on first use (which initialises the Casement facade).
CasementService& casementService();
// The Casement facade, as the screenshot-mode handler uses it.
Casement& lifecycle();
// The registry the entry point stored in the service; throws StateError before that.
WindowManager& windowManager();

// The application's entry point, run by the engine on the UI loop: wires the orchestration service, the registry and
// the display library, then runs the root widget. A facade that cannot load or initialise throws out of it, and no
// window is shown.
void main();

// The root widget: the toolbar, one overlay window per display and every dialog of the registry.
class MultipleWindow final : public StatefulWidget {
public:
    std::unique_ptr<StateBase> createState() const override;
};

class MultipleWindowState final : public State<MultipleWindow> {
public:
    MultipleWindowState();

    void initState() override;
    WidgetRef build(BuildContext& context) override;
    void dispose() override;

private:
    void createInitialDrawingWindows();

    std::shared_ptr<RegularWindowController> m_toolbarController;
    WindowV2ScreenshotService m_screenshotService;
    // The screenshot modes the hotkeys and the toolbar's screenshot button start.
    ScreenshotModeHandler m_modeHandler;
};

} // namespace inkvane
