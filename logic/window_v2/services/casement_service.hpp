#pragma once

#include "engine/foundation/change_notifier.hpp"
#include "engine/painting/geometry.hpp"
#include "logic/models/display_info.hpp"
#include "logic/models/tools.hpp"
#include "logic/window_v2/services/dialog_positioning_service.hpp"
#include "logic/window_v2/services/window_manager.hpp"
#include "packages/casement/lib/window_event.hpp"
#include "packages/screenwarden/lib/screenwarden.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace inkvane {

// The display list the service last received; every new list notifies, whatever it holds.
class DisplayListNotifier : public ChangeNotifier {
public:
    std::vector<DisplayInfo> const& value() const { return m_value; }
    void setValue(std::vector<DisplayInfo> displays)
    {
        m_value = std::move(displays);
        notifyListeners();
    }

private:
    std::vector<DisplayInfo> m_value;
};

// Turns Casement's window events into the system's window behaviour: every shown window is styled by its title, the
// overlay windows cover their displays and let clicks through, every window's desktop position is recorded in the
// shared state, an open tool-options dialog follows the toolbar, the dialogs and the toolbar come to the front when
// the application is activated or deactivated, and there is one overlay window per display. Window number 1 is the
// toolbar: it is the first window Casement numbers. UI loop only.
class CasementService {
public:
    static constexpr std::string_view kToolbarTitle = "Toolbar Window";
    static constexpr std::string_view kDrawingWindowPrefix = "Drawing Window";
    static constexpr std::string_view kToolOptionsTitle = "Tool Options";

    // The service, made on first use: that initialises the Casement facade (whose failure reaches the caller, and the
    // next use tries again) and installs the window-event handlers.
    static CasementService& instance();

    // Set by the entry point right after the service is made; events that need it fail until then.
    std::shared_ptr<WindowManager> windowManager;
    // Windows made click-through once already.
    std::set<std::int64_t> clickThroughWindows;
    DisplayListNotifier displays;

    // Stores the display list and keeps one overlay window per display: a display that stays where it is keeps its
    // window (which takes the display's new index and the title that names it), windows of vanished displays are
    // destroyed and windows for new ones created.
    void updateDisplays(std::vector<ScreenwardenDisplayInfo> const& list);
    // Brings the tool-options dialogs, then the toolbar, to the front.
    void orderWindows();

    void setToolButtonOffset(Tools tool, Offset offset);
    void setDialogSize(Size size, Tools tool);
    void setupDialogAnimation(FrameTickerProvider& provider);
    void cleanupDialogAnimation();

    // A Casement frame origin (bottom-left, y upwards) as the top-left corner of the window on the desktop, y
    // downwards, measured from the main display's top-left corner.
    static Offset convertMacOSFrameToTopLeft(double x, double y, double height);

private:
    CasementService();

    void handleWindowCreated(WindowEvent const& event);
    void handleWindowDestroyed(WindowEvent const& event);
    void handleWindowMoved(WindowEvent const& event);
    void handleWindowResized(WindowEvent const& event);
    void styleDrawingWindow(std::int64_t n, std::string const& title);
    // Gives overlay window n its display's frame.
    static void coverDisplay(std::int64_t n);
    // Every overlay window with the index of the display it shows from now on; none for a window whose display is
    // gone. before: the display list before the current one.
    std::vector<std::pair<KeyedWindow, std::optional<int>>> matchOverlayWindows(
        std::vector<DisplayInfo> const& before) const;
    void recordPosition(std::int64_t n);
    void letDialogsFollowToolbar();
    WindowManager& registry();
};

} // namespace inkvane
