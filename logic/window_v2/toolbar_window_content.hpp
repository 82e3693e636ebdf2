#pragma once

#include "engine/foundation/event_loop.hpp"
#include "engine/foundation/future.hpp"
#include "engine/painting/geometry.hpp"
#include "engine/widgets/animation.hpp"
#include "engine/widgets/focus.hpp"
#include "engine/widgets/framework.hpp"
#include "logic/models/tools.hpp"
#include "logic/theme.hpp"
#include "logic/window_v2/services/dialog_positioning_service.hpp"
#include "logic/window_v2/services/window_manager.hpp"
#include "logic/window_v2/services/window_v2_keyboard_handler.hpp"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace inkvane {

class WindowV2State;

// The floating toolbar: tool buttons, their options dialogs, the immediate screenshot, clear, theme, layout and exit.
// Its native window fits its content, stays inside its display and can be dragged by its background.
class ToolbarWindowContent final : public StatefulWidget {
public:
    explicit ToolbarWindowContent(KeyedWindow window, KeyRef key = {})
        : StatefulWidget(std::move(key))
        , window(std::move(window))
    {
    }

    KeyedWindow window;
    std::unique_ptr<StateBase> createState() const override;
};

// The sequential window number (1 to 10, in order, then the other tracked windows) whose view is viewId; none when
// no number shows it.
std::optional<std::int64_t> findToolbarWindowNumber(std::int64_t viewId);

// A content size as a whole-point window size: rounded (halves away from zero), plus one when it had a fraction.
int wholeWindowExtent(double extent);

// Whether the toolbar has hidden the tool-options dialog window with this number (made it transparent) and not shown
// it again: a fit that ends later must not make it opaque.
bool isDialogHidden(std::int64_t windowNumber);

// A line between the toolbar's groups: horizontal in a column, vertical in a row.
class DividerGap final : public StatelessWidget {
public:
    explicit DividerGap(bool vertical)
        : m_vertical(vertical)
    {
    }
    WidgetRef build(BuildContext& context) const override;

private:
    bool m_vertical;
};

// Any press inside starts a native drag of the window (its number, else Casement's main window).
class DragToMoveArea final : public StatelessWidget {
public:
    DragToMoveArea(WidgetRef child, std::optional<std::int64_t> windowNumber)
        : m_child(std::move(child))
        , m_windowNumber(windowNumber)
    {
    }
    WidgetRef build(BuildContext& context) const override;

private:
    WidgetRef m_child;
    std::optional<std::int64_t> m_windowNumber;
};

// Also the ticker provider of the dialog follow animation: its tickers run on the frames of the toolbar's view.
class ToolbarWindowContentState final : public State<ToolbarWindowContent>, public FrameTickerProvider {
public:
    std::unique_ptr<FrameTicker> createTicker(std::function<void(std::chrono::microseconds)> onTick) override;
    void initState() override;
    void didChangeDependencies() override;
    WidgetRef build(BuildContext& context) override;
    void dispose() override;

    std::shared_ptr<GlobalKey> getToolButtonKey(Tools tool);
    void toggleTool(Tools tool);
    void resizeToolbarWindow(Size size);

    // Read by tests.
    bool isVertical() const { return m_isVertical; }
    std::optional<std::int64_t> windowNumber() const { return m_windowNumber; }
    bool hasPooledDialog(Tools tool) const { return m_dialogPool.count(tool) != 0; }
    std::optional<WindowKey> const& currentDialogKey() const { return m_currentDialogKey; }

    // Button actions, as their taps run them.
    void handleCursorTap();
    void handleScreenshotTap();
    void handleThemeTap();
    void handleLayoutTap();
    void handleDropdownTap(Tools tool);

private:
    // The fit of the native window to width x height whole points; asynchronous.
    static Future<void> doResize(std::weak_ptr<StateBase> weak, int width, int height);

    WidgetRef buildToolbarButtons(MyTheme const& theme);
    WidgetRef buildToolButton(char32_t glyph, std::optional<Tools> tool, bool hasDropdown, std::function<void()> onTap);
    WidgetRef buildScreenshotButton();
    WidgetRef buildPlainButton(WidgetRef icon, std::function<void()> onTap, MyTheme const& theme);
    void measureToolButtons();
    void startDisplaySubscription();

    bool isButtonPressValid(Tools tool);
    std::optional<std::int64_t> pooledWindowNumber(Tools tool);
    void createOrShowDialog(Tools tool);
    void showDialog(Tools tool);
    void hideDialog(Tools tool);
    void hideCurrentDialog();
    void scheduleDialogDestruction(Tools tool);
    void cancelDialogDestruction(Tools tool);
    void destroyPooledDialog(Tools tool);
    void closeAllDialogs();
    // Ends a screenshot selection that waits for its click: the tool the user chooses takes the overlay windows.
    void endScreenshotSelection();
    void cleanUpPooledDialog(Tools tool, WindowKey const& key);

    bool m_initialResizeDone = false;
    std::optional<std::int64_t> m_windowNumber;
    FocusNode m_focusNode;
    std::optional<Size> m_lastSize;
    bool m_showDragTint = false;
    bool m_isVertical = false;
    WindowV2State* m_state = nullptr;
    std::unique_ptr<WindowV2KeyboardHandler> m_keyboardHandler;
    std::optional<WindowKey> m_currentDialogKey;
    std::map<Tools, std::chrono::steady_clock::time_point> m_lastPressTimes;
    std::map<Tools, KeyedWindow> m_dialogPool;
    std::map<Tools, std::shared_ptr<Timer>> m_destructionTimers;
    std::map<Tools, std::shared_ptr<GlobalKey>> m_toolButtonKeys;
};

} // namespace inkvane
