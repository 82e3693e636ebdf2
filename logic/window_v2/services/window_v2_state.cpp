#include "logic/window_v2/services/window_v2_state.hpp"

#include "engine/foundation/print.hpp"
#include "engine/foundation/text_form.hpp"

namespace inkvane {

namespace {

bool isCommittedByFinalize(std::optional<Tools> tool)
{
    if (!tool)
        return false;
    switch (*tool) {
    case Tools::draw:
    case Tools::line:
    case Tools::arrows:
    case Tools::shapes:
    case Tools::hightlight: return true;
    default: return false;
    }
}

std::string_view name(WindowV2ScreenshotMode mode)
{
    switch (mode) {
    case WindowV2ScreenshotMode::fullscreen: return "fullscreen";
    case WindowV2ScreenshotMode::cropped: return "cropped";
    case WindowV2ScreenshotMode::videoRecording: return "videoRecording";
    case WindowV2ScreenshotMode::repeatLastRegion: return "repeatLastRegion";
    case WindowV2ScreenshotMode::immediateCapture: return "immediateCapture";
    }
    return "?";
}

} // namespace

std::string toString(WindowV2ScreenshotMode mode) { return enumText("WindowV2ScreenshotMode", name(mode)); }

bool operator==(WindowV2Snapshot const& before, WindowV2Snapshot const& after)
{
    StrokeStoreSnapshot const& a = before.strokeStore;
    StrokeStoreSnapshot const& b = after.strokeStore;
    if (a.nextId != b.nextId)
        return false;
    if (a.strokes == b.strokes)
        return true;
    return *a.strokes == *b.strokes;
}

WindowV2State& WindowV2State::instance()
{
    static WindowV2State state;
    return state;
}

WindowV2State::WindowV2State()
    : coordinateService(WindowV2CoordinateService::instance())
{
}

void WindowV2State::setTool(std::optional<Tools> tool)
{
    printLine("[WindowV2State] setTool: " + toString(tool) + " (was: " + toString(selectedTool.value()) + ")");
    selectedTool.setValue(tool);
}

void WindowV2State::notifyActiveStrokeChanged() { activeStrokeVersion.setValue(activeStrokeVersion.value() + 1); }

void WindowV2State::addPointToActiveStroke(Offset point, double pressure)
{
    if (!activeStroke)
        return;
    activeStroke->points.push_back(point);
    activeStroke->pressures.push_back(pressure);
    notifyActiveStrokeChanged();
}

void WindowV2State::updateActiveStrokeLastPoint(Offset point)
{
    if (!activeStroke || activeStroke->points.empty())
        return;
    auto& points = activeStroke->points;
    if (points.size() == 1)
        points.push_back(point);
    else
        points.back() = point;
    notifyActiveStrokeChanged();
}

void WindowV2State::updateActiveStrokeEndPosition(Offset point)
{
    if (!activeStroke || !activeStroke->endPosition)
        return;
    Stroke const& old = *activeStroke;
    activeStroke = std::make_shared<Stroke>(Stroke {
        .tool = old.tool,
        .color = old.color,
        .width = old.width,
        .points = old.points,
        .pressures = old.pressures,
        .startPosition = old.startPosition,
        .endPosition = point,
        .shapeKind = old.shapeKind,
        .fillStyle = old.fillStyle,
        .borderPattern = old.borderPattern,
        .strokePattern = old.strokePattern,
        .twoSidedArrow = old.twoSidedArrow,
    });
    notifyActiveStrokeChanged();
}

void WindowV2State::finalizeActiveStroke()
{
    printLine(std::string("[WindowV2State] finalizeActiveStroke - activeStroke: ") + boolText(activeStroke != nullptr)
        + ", strokeStartTool: " + toString(strokeStartTool)
        + ", current strokes: " + std::to_string(strokeStore.size()));
    if (activeStroke && isCommittedByFinalize(strokeStartTool)) {
        printLine("[WindowV2State] finalizeActiveStroke - ADDING stroke to store");
        WindowV2Snapshot const before = captureSnapshot();
        strokeStore.addStroke(activeStroke);
        printLine("[WindowV2State] finalizeActiveStroke - after addStroke: " + std::to_string(strokeStore.size()));
        commitSnapshotChange(before);
    }
    activeStroke.reset();
    strokeStartTool.reset();
    notifyListeners();
}

void WindowV2State::removeStrokesWithinRadius(Offset point)
{
    WindowV2Snapshot const before = captureSnapshot();
    strokeStore.removeWithinRadius(point);
    if (before.strokeStore.strokes->size() != strokeStore.size())
        commitSnapshotChange(before);
}

void WindowV2State::clearAllStrokes()
{
    WindowV2Snapshot const before = captureSnapshot();
    strokeStore.clear();
    commitSnapshotChange(before);
}

void WindowV2State::undo()
{
    history.undo();
    syncHistoryNotifiers();
}

void WindowV2State::redo()
{
    history.redo();
    syncHistoryNotifiers();
}

WindowV2Snapshot WindowV2State::captureSnapshot() const { return {strokeStore.snapshot()}; }

void WindowV2State::restoreSnapshot(WindowV2Snapshot const& snapshot) { strokeStore.restore(snapshot.strokeStore); }

void WindowV2State::commitSnapshotChange(WindowV2Snapshot const& before)
{
    WindowV2Snapshot after = captureSnapshot();
    if (before == after)
        return;
    history.add({[this, after] { restoreSnapshot(after); }, before,
        [this](WindowV2Snapshot const& old) { restoreSnapshot(old); }});
    syncHistoryNotifiers();
}

void WindowV2State::syncHistoryNotifiers()
{
    canUndo.setValue(history.canUndo());
    canRedo.setValue(history.canRedo());
}

void WindowV2State::notifyScreenshotChanged() { screenshotVersion.setValue(screenshotVersion.value() + 1); }

void WindowV2State::startScreenshotToolMode()
{
    setScreenshotMode(WindowV2ScreenshotMode::cropped);
    isScreenshotActive.setValue(true);
    notifyScreenshotChanged();
    printLine("[WindowV2State] Screenshot tool mode started");
}

void WindowV2State::cancelScreenshotMode()
{
    ++screenshotRun;
    endScreenshot("[WindowV2State] Screenshot mode cancelled");
}

void WindowV2State::finishScreenshotSelection() { endScreenshot("[WindowV2State] Screenshot selection finished"); }

void WindowV2State::endScreenshot(std::string_view line)
{
    setScreenshotMode(std::nullopt);
    capturedImage.reset();
    isScreenshotActive.setValue(false);
    selectionStart.reset();
    selectionEnd.reset();
    // The next selection starts with nothing framed: the window this one hovered may be gone or elsewhere by then.
    clearHoveredWindow();
    notifyScreenshotChanged();
    printLine(line);
}

void WindowV2State::clearHoveredWindow()
{
    if (!hoveredWindowRect)
        return;
    hoveredWindowRect.reset();
    hoveredWindowTitle.reset();
    hoveredWindowId.reset();
    hoverVersion.setValue(hoverVersion.value() + 1);
}

void WindowV2State::setWindowPosition(std::int64_t windowNumber, Offset position)
{
    auto it = windowPositions.find(windowNumber);
    if (it != windowPositions.end() && it->second == position)
        return;
    windowPositions[windowNumber] = position;
    notifyListeners();
}

Offset WindowV2State::getWindowPosition(std::int64_t windowNumber) const
{
    auto it = windowPositions.find(windowNumber);
    return it == windowPositions.end() ? Offset::zero() : it->second;
}

} // namespace inkvane
