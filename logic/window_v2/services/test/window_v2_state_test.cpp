#include "logic/window_v2/services/window_v2_state.hpp"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace inkvane {
namespace {

// A fresh state whose log lines and notifications are recorded, in order, in one list.
class WindowV2StateTest : public testing::Test {
protected:
    void SetUp() override
    {
        watch(state, "state");
        watch(state.strokeStore, "store");
        watch(state.canUndo, "canUndo");
        watch(state.canRedo, "canRedo");
        watch(state.selectedTool, "selectedTool");
        watch(state.activeStrokeVersion, "activeStrokeVersion");
        watch(state.screenshotModeNotifier, "screenshotMode");
        watch(state.isScreenshotActive, "isScreenshotActive");
        watch(state.screenshotVersion, "screenshotVersion");
        testing::internal::CaptureStdout();
    }

    void TearDown() override { testing::internal::GetCapturedStdout(); }

    void watch(ChangeNotifier& notifier, std::string name)
    {
        notifier.addListener([this, name] { events.push_back(name); });
    }

    // The lines printed since the last call, and the notifications since then.
    std::vector<std::string> takeLines()
    {
        std::istringstream in(testing::internal::GetCapturedStdout());
        testing::internal::CaptureStdout();
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    std::vector<std::string> takeEvents() { return std::exchange(events, {}); }

    void startStroke(std::optional<Tools> tool, std::vector<Offset> points = {{10, 10}, {20, 20}})
    {
        state.activeStroke = std::make_shared<Stroke>(Stroke {.tool = tool.value_or(Tools::draw),
            .color = Color(0xFFF44336),
            .width = 4,
            .points = points,
            .pressures = std::vector<double>(points.size(), 0.5)});
        state.strokeStartTool = tool;
    }

    void drawStroke(std::vector<Offset> points = {{10, 10}, {20, 20}})
    {
        startStroke(Tools::draw, std::move(points));
        state.finalizeActiveStroke();
    }

    WindowV2State state;
    std::vector<std::string> events;
};

using Lines = std::vector<std::string>;

TEST_F(WindowV2StateTest, StartsWithTheDocumentedValues)
{
    EXPECT_EQ(state.selectedTool.value(), Tools::cursor);
    EXPECT_FALSE(state.openDialogTool.value());
    EXPECT_EQ(state.strokeOptions, StrokeOptions());
    EXPECT_EQ(state.strokeOptions.size, 16);
    EXPECT_EQ(state.toolOptions.value().highlight.strokeWidth, 20);
    EXPECT_EQ(state.strokeStore.size(), 0u);
    EXPECT_FALSE(state.screenshotMode());
    EXPECT_EQ(&state.coordinateService, &WindowV2CoordinateService::instance());
    EXPECT_EQ(&WindowV2State::instance(), &WindowV2State::instance());
}

TEST_F(WindowV2StateTest, SetToolLogsAndNotifiesOnlyOnAChange)
{
    state.setTool(Tools::hightlight);
    state.setTool(Tools::hightlight);
    state.setTool(std::nullopt);
    EXPECT_EQ(takeLines(),
        (Lines {"[WindowV2State] setTool: Tools.hightlight (was: Tools.cursor)",
            "[WindowV2State] setTool: Tools.hightlight (was: Tools.hightlight)",
            "[WindowV2State] setTool: null (was: Tools.hightlight)"}));
    EXPECT_EQ(takeEvents(), (Lines {"selectedTool", "selectedTool"}));

    // Option records have no equality: every write is a change.
    int writes = 0;
    state.toolOptions.addListener([&] { ++writes; });
    state.toolOptions.setValue(state.toolOptions.value());
    EXPECT_EQ(writes, 1);
}

TEST_F(WindowV2StateTest, PenStrokeCommitsAsOneUndoableStep)
{
    startStroke(Tools::draw);
    std::shared_ptr<Stroke const> const drawn = state.activeStroke;
    state.finalizeActiveStroke();
    EXPECT_EQ(takeLines(),
        (Lines {
            "[WindowV2State] finalizeActiveStroke - activeStroke: true, strokeStartTool: Tools.draw, current strokes: "
            "0",
            "[WindowV2State] finalizeActiveStroke - ADDING stroke to store",
            "[WindowV2State] finalizeActiveStroke - after addStroke: 1",
        }));
    // Added, then restored once more by the recorded change; the state's own listeners last.
    EXPECT_EQ(takeEvents(), (Lines {"store", "store", "canUndo", "state"}));
    EXPECT_EQ(state.strokeStore.strokes(), (std::vector<StrokePtr> {drawn}));
    EXPECT_FALSE(state.activeStroke);
    EXPECT_FALSE(state.strokeStartTool);
    EXPECT_TRUE(state.canUndo.value());
    EXPECT_FALSE(state.canRedo.value());

    state.undo();
    EXPECT_EQ(state.strokeStore.size(), 0u);
    EXPECT_EQ(takeEvents(), (Lines {"store", "canUndo", "canRedo"}));
    state.redo();
    EXPECT_EQ(state.strokeStore.strokes(), (std::vector<StrokePtr> {drawn})) << "the identical stroke comes back";
    EXPECT_TRUE(state.canUndo.value());
    EXPECT_FALSE(state.canRedo.value());
    state.redo();
    EXPECT_EQ(takeEvents(), (Lines {"store", "canUndo", "canRedo"})) << "nothing to redo: nothing happens";
}

TEST_F(WindowV2StateTest, FinalizeWithoutADrawingToolStoresNothing)
{
    struct Case {
        std::optional<Tools> tool;
        bool active;
        char const* line;
    };
    Case const cases[] = {
        {Tools::erase, true, "activeStroke: true, strokeStartTool: Tools.erase, current strokes: 0"},
        {Tools::text, true, "activeStroke: true, strokeStartTool: Tools.text, current strokes: 0"},
        {Tools::cursor, true, "activeStroke: true, strokeStartTool: Tools.cursor, current strokes: 0"},
        {std::nullopt, true, "activeStroke: true, strokeStartTool: null, current strokes: 0"},
        {Tools::draw, false, "activeStroke: false, strokeStartTool: Tools.draw, current strokes: 0"},
    };
    for (auto const& c : cases) {
        startStroke(c.tool);
        if (!c.active)
            state.activeStroke.reset();
        state.finalizeActiveStroke();
        EXPECT_EQ(takeLines(), (Lines {std::string("[WindowV2State] finalizeActiveStroke - ") + c.line}));
        EXPECT_EQ(takeEvents(), (Lines {"state"}));
        EXPECT_FALSE(state.activeStroke);
        EXPECT_FALSE(state.strokeStartTool);
    }
    EXPECT_FALSE(state.canUndo.value());
}

TEST_F(WindowV2StateTest, EraserAndClearRecordAStepOnlyWhenSomethingChanged)
{
    state.removeStrokesWithinRadius({500, 500});
    state.clearAllStrokes();
    EXPECT_TRUE(state.history.history().empty()) << "nothing was there to erase or clear";

    drawStroke({{10, 10}, {20, 20}});
    drawStroke({{300, 300}, {320, 300}});
    takeEvents();
    state.removeStrokesWithinRadius({900, 900});
    EXPECT_EQ(state.history.history().size(), 2u) << "an eraser pass that hits nothing";
    EXPECT_TRUE(takeEvents().empty());

    state.removeStrokesWithinRadius({12, 12});
    EXPECT_EQ(state.strokeStore.size(), 1u);
    EXPECT_EQ(state.history.history().size(), 3u);
    state.removeStrokesWithinRadius({310, 300});
    EXPECT_EQ(state.strokeStore.size(), 0u);

    // Empty, but clearing still resets the next id: a step of its own.
    state.clearAllStrokes();
    EXPECT_EQ(state.history.history().size(), 5u);
    EXPECT_EQ(state.strokeStore.nextId(), 0);

    state.undo(); // the clear
    state.undo(); // the second erase
    state.undo(); // the first erase
    EXPECT_EQ(state.strokeStore.size(), 2u);
    EXPECT_EQ(state.strokeStore.nextId(), 2);
    EXPECT_EQ(state.strokeStore.findStrokeAt({12, 12}), 0);
}

// The store's content as a list of ids with their stroke objects, and its next id.
struct Content {
    std::vector<std::pair<StrokeId, StrokePtr>> strokes;
    StrokeId nextId = 0;
    friend bool operator==(Content const&, Content const&) = default;
};

Content contentOf(StrokeStore const& store)
{
    Content c {{}, store.nextId()};
    for (auto const& e : store.strokesById())
        c.strokes.emplace_back(e.id, e.stroke);
    return c;
}

// The store's index is what indexing its strokes afresh gives: every cell lists the same ids in the same order, and
// lines and arrows are found where they lie.
void expectIndexAsBuiltAfresh(StrokeStore const& store)
{
    StrokeStore fresh;
    fresh.restore(store.snapshot());
    ASSERT_EQ(fresh.cellCount(), store.cellCount());
    for (auto const& e : store.strokesById()) {
        for (GridCell cell : StrokeStore::cellsForRect(e.bounds.inflate(e.stroke->width)))
            ASSERT_EQ(store.idsInCell(cell), fresh.idsInCell(cell)) << "cell " << cell.x << ", " << cell.y;
        Offset const at = e.stroke->points.empty() ? Offset {} : e.stroke->points.back();
        ASSERT_EQ(store.findStrokeAt(at), fresh.findStrokeAt(at)) << "at stroke " << e.id;
    }
}

// Steps share their strokes and whatever parts of the stroke list they did not change: every step must still come
// back as it was, whatever later steps changed, and the index must follow each one.
TEST_F(WindowV2StateTest, EveryStepComesBackAsItWasOverSharedStrokes)
{
    std::vector<Content> steps {contentOf(state.strokeStore)};
    auto commit = [&] {
        ASSERT_EQ(state.history.history().size(), steps.size()) << "every edit here is a step";
        steps.push_back(contentOf(state.strokeStore));
        expectIndexAsBuiltAfresh(state.strokeStore);
    };
    Tools const tools[] = {Tools::draw, Tools::line, Tools::arrows, Tools::hightlight};
    auto draw = [&](int k) {
        Offset const at {double(k % 12) * 70, double(k / 12) * 70};
        startStroke(tools[k % 4], {at, at + Offset {40, 25}});
        state.finalizeActiveStroke();
        commit();
    };
    // More strokes than fit in one chunk of the shared list, so that edits land in shared and unshared parts.
    for (int k = 0; k < 90; ++k)
        draw(k);
    // At the starts of strokes 0, 38 and 77.
    for (Offset at : {Offset {0, 0}, Offset {140, 210}, Offset {350, 420}}) {
        state.removeStrokesWithinRadius(at);
        commit();
    }
    // A text edit as the text boxes make it: the old box out and the edited one in, as one step.
    auto const box = std::make_shared<Stroke const>(
        Stroke {.tool = Tools::text, .points = {{900, 900}}, .pressures = {0.5}, .text = "before"});
    WindowV2Snapshot before = state.captureSnapshot();
    state.strokeStore.addStroke(box);
    state.commitSnapshotChange(before);
    commit();
    before = state.captureSnapshot();
    state.strokeStore.removeStroke(state.strokeStore.nextId() - 1);
    Stroke edited = *box;
    edited.text = "after";
    state.strokeStore.addStroke(std::make_shared<Stroke const>(std::move(edited)));
    state.commitSnapshotChange(before);
    commit();
    state.clearAllStrokes();
    commit();
    for (int k = 0; k < 40; ++k)
        draw(k + 7);
    ASSERT_EQ(state.history.history().size(), steps.size() - 1);

    for (std::size_t i = steps.size() - 1; i > 0; --i) {
        state.undo();
        ASSERT_EQ(contentOf(state.strokeStore), steps[i - 1]) << "undone to step " << i - 1;
        expectIndexAsBuiltAfresh(state.strokeStore);
    }
    for (std::size_t i = 1; i < steps.size(); ++i) {
        state.redo();
        ASSERT_EQ(contentOf(state.strokeStore), steps[i]) << "redone to step " << i;
        expectIndexAsBuiltAfresh(state.strokeStore);
    }

    // Back into the middle, then a new edit: it forgets the redos and leaves every earlier step as it was.
    for (int k = 0; k < 60; ++k)
        state.undo();
    std::size_t const middle = steps.size() - 1 - 60;
    ASSERT_EQ(contentOf(state.strokeStore), steps[middle]);
    state.removeStrokesWithinRadius(state.strokeStore.strokesById().begin()->stroke->points.front());
    EXPECT_FALSE(state.canRedo.value());
    Content const erased = contentOf(state.strokeStore);
    EXPECT_NE(erased, steps[middle]);
    for (std::size_t i = middle + 1; i > 0; --i) {
        state.undo();
        ASSERT_EQ(contentOf(state.strokeStore), steps[i - 1]) << "undone to step " << i - 1;
    }
    for (std::size_t i = 1; i <= middle; ++i)
        state.redo();
    state.redo();
    EXPECT_EQ(contentOf(state.strokeStore), erased);
    expectIndexAsBuiltAfresh(state.strokeStore);
}

TEST_F(WindowV2StateTest, HistoryKeeps201StepsOfSharedStrokes)
{
    std::vector<Content> steps {contentOf(state.strokeStore)};
    for (int k = 0; k < 205; ++k) {
        drawStroke({{double(k % 40) * 30, double(k / 40) * 30}, {double(k % 40) * 30 + 20, double(k / 40) * 30}});
        steps.push_back(contentOf(state.strokeStore));
    }
    for (int k = 0; k < 201; ++k)
        state.undo();
    EXPECT_EQ(contentOf(state.strokeStore), steps[4]) << "the four oldest steps are gone";
    EXPECT_FALSE(state.canUndo.value());
    state.undo();
    EXPECT_EQ(contentOf(state.strokeStore), steps[4]);
    for (int k = 0; k < 201; ++k)
        state.redo();
    EXPECT_EQ(contentOf(state.strokeStore), steps[205]);
    EXPECT_FALSE(state.canRedo.value());
    expectIndexAsBuiltAfresh(state.strokeStore);
}

TEST_F(WindowV2StateTest, ActiveStrokeUpdates)
{
    state.addPointToActiveStroke({1, 1}, 0.5);
    state.updateActiveStrokeLastPoint({1, 1});
    EXPECT_TRUE(takeEvents().empty()) << "no active stroke: nothing";

    struct Case {
        std::size_t points;
        std::size_t after;
        bool bumps;
    };
    for (auto c : {Case {0, 0, false}, Case {1, 2, true}, Case {5, 5, true}}) {
        startStroke(Tools::line, std::vector<Offset>(c.points, Offset {3, 3}));
        state.updateActiveStrokeLastPoint({9, 9});
        EXPECT_EQ(state.activeStroke->points.size(), c.after);
        if (c.after > 0) {
            EXPECT_EQ(state.activeStroke->points.back(), (Offset {9, 9}));
        }
        EXPECT_EQ(takeEvents().size(), c.bumps ? 1u : 0u) << c.points;
    }

    startStroke(Tools::draw, {{0, 0}});
    state.addPointToActiveStroke({4, 4}, 0.8);
    EXPECT_EQ(state.activeStroke->pressures.back(), 0.8);
    EXPECT_EQ(state.activeStrokeVersion.value(), 3);

    startStroke(Tools::shapes, {});
    state.updateActiveStrokeEndPosition({5, 5});
    EXPECT_FALSE(state.activeStroke->endPosition) << "an unset end position stays unset";
    state.activeStroke->startPosition = Offset {1, 1};
    state.activeStroke->endPosition = Offset {2, 2};
    state.activeStroke->shapeKind = ShapeKind::star;
    state.activeStroke->text = "not carried";
    auto const old = state.activeStroke;
    takeEvents();
    state.updateActiveStrokeEndPosition({50, 60});
    EXPECT_NE(state.activeStroke, old) << "replaced by a copy";
    EXPECT_EQ(state.activeStroke->endPosition, (Offset {50, 60}));
    EXPECT_EQ(state.activeStroke->startPosition, (Offset {1, 1}));
    EXPECT_EQ(state.activeStroke->shapeKind, ShapeKind::star);
    EXPECT_FALSE(state.activeStroke->text);
    EXPECT_EQ(takeEvents(), (Lines {"activeStrokeVersion"}));
}

TEST_F(WindowV2StateTest, ScreenshotModeStartsAndEnds)
{
    state.startScreenshotToolMode();
    EXPECT_EQ(state.screenshotMode(), WindowV2ScreenshotMode::cropped);
    EXPECT_EQ(takeEvents(), (Lines {"screenshotMode", "isScreenshotActive", "screenshotVersion"}));
    EXPECT_EQ(takeLines(), (Lines {"[WindowV2State] Screenshot tool mode started"}));

    state.selectionStart = Offset {1, 2};
    state.selectionEnd = Offset {3, 4};
    state.finishScreenshotSelection();
    EXPECT_FALSE(state.screenshotMode());
    EXPECT_FALSE(state.isScreenshotActive.value());
    EXPECT_FALSE(state.selectionStart);
    EXPECT_FALSE(state.selectionEnd);
    EXPECT_FALSE(state.capturedImage);
    EXPECT_EQ(takeEvents(), (Lines {"screenshotMode", "isScreenshotActive", "screenshotVersion"}));
    EXPECT_EQ(takeLines(), (Lines {"[WindowV2State] Screenshot selection finished"}));

    state.cancelScreenshotMode();
    EXPECT_EQ(takeEvents(), (Lines {"screenshotVersion"})) << "idle: only the version moves";
    EXPECT_EQ(takeLines(), (Lines {"[WindowV2State] Screenshot mode cancelled"}));
    EXPECT_EQ(state.screenshotVersion.value(), 3);

    state.setScreenshotMode(WindowV2ScreenshotMode::immediateCapture);
    EXPECT_EQ(takeEvents(), (Lines {"screenshotMode"}));
    EXPECT_EQ(toString(WindowV2ScreenshotMode::immediateCapture), "WindowV2ScreenshotMode.immediateCapture");
}

TEST_F(WindowV2StateTest, WindowPositionsAndCoordinates)
{
    EXPECT_EQ(state.getWindowPosition(7), Offset::zero());
    state.setWindowPosition(7, {1920, 0});
    state.setWindowPosition(7, {1920, 0});
    EXPECT_EQ(takeEvents(), (Lines {"state"}));
    EXPECT_EQ(state.getWindowPosition(7), (Offset {1920, 0}));

    WindowV2CoordinateService coordinates;
    EXPECT_EQ(coordinates.getDevicePixelRatio(3), 1.0);
    coordinates.setDevicePixelRatio(3, 2.0);
    EXPECT_EQ(coordinates.getDevicePixelRatio(3), 2.0);
    EXPECT_EQ(coordinates.localToGlobal({10, 20}, 3, {1920, 100}), (Offset {1930, 120}));
}

} // namespace
} // namespace inkvane
