#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/foundation/change_notifier.hpp"
#include "engine/foundation/value_notifier.hpp"
#include "engine/painting/geometry.hpp"
#include "logic/models/stroke.hpp"
#include "logic/models/stroke_store.hpp"
#include "logic/models/tool_options.hpp"
#include "logic/utils/undo/change_stack.hpp"
#include "logic/window_v2/services/window_v2_coordinate_service.hpp"
#include "packages/glimpser/lib/capture_records.hpp"
#include "stroke_outline/src/stroke_options.hpp"

namespace inkvane {

class Image;

// The screenshot mode in progress inside the overlay windows; the indices match the hotkeys' screenshot modes.
enum class WindowV2ScreenshotMode {
    fullscreen = 0,
    cropped = 1,
    videoRecording = 2,
    repeatLastRegion = 3,
    immediateCapture = 4
};

std::string toString(WindowV2ScreenshotMode mode);

// The stroke store's content at one moment: what an undo step goes back to.
struct WindowV2Snapshot {
    StrokeStoreSnapshot strokeStore;

    // Same next id, same number of strokes, and every id mapped to the identical stroke object.
    friend bool operator==(WindowV2Snapshot const& before, WindowV2Snapshot const& after);
};

// The model every window shares: tool and options, the strokes and the one being drawn, the undo history, the
// screenshot state and where each window sits on the desktop. One instance serves the whole program; tests make
// their own. Runs on the UI loop; every notification is delivered synchronously while the change is made.
class WindowV2State : public ChangeNotifier {
public:
    static WindowV2State& instance();

    WindowV2State();

    // Tools and options.
    void setTool(std::optional<Tools> tool);

    // The stroke being drawn. The drawing input sets activeStroke and strokeStartTool itself, then calls these.
    void notifyActiveStrokeChanged();
    void addPointToActiveStroke(Offset point, double pressure);
    void updateActiveStrokeLastPoint(Offset point);
    void updateActiveStrokeEndPosition(Offset point);
    // Commits the active stroke of a drawing tool as one undoable step; always ends the active stroke.
    void finalizeActiveStroke();

    // Edits, each one undoable step.
    void removeStrokesWithinRadius(Offset point);
    void clearAllStrokes();
    void undo();
    void redo();
    WindowV2Snapshot captureSnapshot() const;
    void restoreSnapshot(WindowV2Snapshot const& snapshot);
    // Records the change from `before` to the store's content now, unless nothing changed.
    void commitSnapshotChange(WindowV2Snapshot const& before);

    // Screenshot state.
    std::optional<WindowV2ScreenshotMode> screenshotMode() const { return screenshotModeNotifier.value(); }
    void setScreenshotMode(std::optional<WindowV2ScreenshotMode> mode) { screenshotModeNotifier.setValue(mode); }
    void notifyScreenshotChanged();
    void startScreenshotToolMode();
    // Ends the screenshot in progress and starts the next run.
    void cancelScreenshotMode();
    void finishScreenshotSelection();

    // Every overlay window applies its click-through rule again: after a screenshot mode that made them all take clicks
    // but changed neither the tool nor the screenshot state, which they listen to.
    void updateAllMouseEvents() { mouseEventsUpdateRequested.notifyListeners(); }

    // Window positions: top-left corners in desktop points, y downwards.
    void setWindowPosition(std::int64_t windowNumber, Offset position);
    // (0, 0) for a window with no stored position.
    Offset getWindowPosition(std::int64_t windowNumber) const;

    ChangeStack<WindowV2Snapshot> history;
    ValueNotifier<bool> canUndo {false};
    ValueNotifier<bool> canRedo {false};
    ValueNotifier<std::optional<Tools>> selectedTool {Tools::cursor};
    ValueNotifier<std::optional<Tools>> openDialogTool {std::nullopt};
    ValueNotifier<bool> isDarkMode {false};
    StrokeStore strokeStore;
    ValueNotifier<ToolOptions> toolOptions {ToolOptions::defaults()};
    StrokeOptions strokeOptions;
    // Grown in place while drawn; once committed it is the store's and never changes again.
    std::shared_ptr<Stroke> activeStroke;
    std::optional<Tools> strokeStartTool;
    ValueNotifier<std::int64_t> activeStrokeVersion {0};
    ValueNotifier<std::optional<WindowV2ScreenshotMode>> screenshotModeNotifier {std::nullopt};
    // The desktop of the current screenshot, RGBA in device pixels, and where its top-left pixel lies on the desktop
    // (points).
    std::shared_ptr<Image> capturedImage;
    Offset capturedImageOrigin;
    // True while the desktop is being captured: the overlay windows then show the annotations alone (no drawn
    // cursor, no screenshot chrome) and opaque, so that the capture holds what the user sees of the desktop.
    ValueNotifier<bool> isCapturingDesktop {false};
    ValueNotifier<bool> isScreenshotActive {false};
    std::optional<Offset> selectionStart;
    std::optional<Offset> selectionEnd;
    ValueNotifier<std::int64_t> screenshotVersion {0};
    // The overlay window that holds the keyboard while a screenshot selection waits, as the identity it claimed it
    // with; null when none does.
    void const* selectionKeyboardHolder = nullptr;
    // Counts screenshot runs; each new screenshot mode and each cancel starts the next. A step of a run that was
    // superseded while it waited (for a capture, an encoding, a file) leaves the state to the run after it.
    std::uint64_t screenshotRun = 0;
    std::vector<WindowInfoData> cachedWindows;
    std::optional<Rect> hoveredWindowRect;
    std::optional<std::string> hoveredWindowTitle;
    std::optional<std::int64_t> hoveredWindowId;
    ValueNotifier<std::int64_t> hoverVersion {0};
    // Frames no window any more (one change of hoverVersion), if one was framed.
    void clearHoveredWindow();
    std::unordered_map<std::int64_t, Offset> windowPositions;
    // The overlay windows listen: see updateAllMouseEvents.
    ChangeNotifier mouseEventsUpdateRequested;
    WindowV2CoordinateService& coordinateService;

private:
    void syncHistoryNotifiers();
    // The steps cancel and finish share; `line` is what they print.
    void endScreenshot(std::string_view line);
};

} // namespace inkvane
