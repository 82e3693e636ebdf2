#include "logic/window_v2/drawing_window_content.hpp"

#include "engine/widgets/test/widget_tester.hpp"
#include "logic/window_v2/services/window_v2_state.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace inkvane {
namespace {

using testing::WidgetTester;

// Headless: Casement is not loaded, so the window numbers itself by its view (view 0 -> window 1) and sits where the
// shared state says window 1 is.
class DrawingWindowTest : public ::testing::Test {
protected:
    static constexpr Offset kOrigin {100, 50};

    DrawingWindowTest()
    {
        state.setWindowPosition(1, kOrigin);
        KeyedWindow window {.title = "Drawing Window 0", .displayIndex = 0};
        registry->add(window);
        tester = std::make_unique<WidgetTester>(make<DrawingWindowContent>(window, registry, &state), Size {400, 300});
        tester->pump();
    }

    void select(Tools tool)
    {
        state.setTool(tool);
        tester->pump();
    }
    void press(Offset at, int buttons = kPrimaryButton, PointerDeviceKind kind = PointerDeviceKind::mouse,
        double pressure = 1.0)
    {
        event(PointerEventType::down, at, buttons, kind, pressure);
    }
    void event(PointerEventType type, Offset at, int buttons = kPrimaryButton,
        PointerDeviceKind kind = PointerDeviceKind::mouse, double pressure = 1.0)
    {
        PointerEvent e;
        e.type = type;
        e.position = at;
        e.buttons = buttons;
        e.kind = kind;
        e.pressure = pressure;
        e.pressureMin = 0;
        tester->view().dispatchPointerEvent(e);
    }
    // A press at the first point, moves through the others, a release at the last.
    void drag(std::vector<Offset> const& path, PointerDeviceKind kind = PointerDeviceKind::mouse, double pressure = 1.0)
    {
        press(path.front(), kPrimaryButton, kind, pressure);
        for (size_t i = 1; i < path.size(); ++i)
            event(PointerEventType::move, path[i], kPrimaryButton, kind, pressure);
        event(PointerEventType::up, path.back(), 0, kind, pressure);
        tester->pump();
    }
    void type(std::string const& text)
    {
        for (char c : text)
            tester->key(LogicalKey::printable(static_cast<unsigned char>(c)), std::string(1, c));
    }
    StrokePtr last() const
    {
        auto const& strokes = state.strokeStore.strokesById();
        return strokes.empty() ? nullptr : (strokes.end() - 1)->stroke;
    }
    Color pixelAt(Offset local)
    {
        tester->pump();
        return tester->render()->pixel(static_cast<int>(local.dx), static_cast<int>(local.dy));
    }

    WindowV2State state;
    std::shared_ptr<WindowManager> registry = std::make_shared<WindowManager>();
    std::unique_ptr<WidgetTester> tester;
};

TEST_F(DrawingWindowTest, APenStrokeIsCommittedInDesktopPointsPaintedAndUndoneFromTheKeyboard)
{
    EXPECT_EQ(registry->windows().front().windowNumber, 1) << "the window told the registry its number";
    select(Tools::draw);
    drag({{20, 100}, {60, 100}, {100, 100}, {140, 100}});
    ASSERT_EQ(state.strokeStore.size(), 1u);
    StrokePtr const pen = last();
    EXPECT_EQ(pen->tool, Tools::draw);
    EXPECT_EQ(pen->points.front(), (Offset {120, 150}));
    EXPECT_EQ(pen->points.back(), (Offset {240, 150}));
    EXPECT_EQ(pen->points.size(), 5u);
    EXPECT_EQ(pen->pressures, std::vector<double>(5, 0.5)) << "a mouse always presses 0.5";
    EXPECT_EQ(pen->color, state.toolOptions.value().draw.color);
    EXPECT_FALSE(state.activeStroke);
    EXPECT_TRUE(state.canUndo.value());
    EXPECT_GT(pixelAt({80, 100}).alpha(), 200);
    EXPECT_EQ(pixelAt({80, 130}).alpha(), 0);

    EXPECT_TRUE(tester->key(logical_keys::keyZ, "z", key_modifiers::control));
    EXPECT_EQ(state.strokeStore.size(), 0u);
    EXPECT_EQ(pixelAt({80, 100}).alpha(), 0) << "the undone stroke is gone from the window";
}

TEST_F(DrawingWindowTest, EachToolTurnsItsInputIntoItsAnnotation)
{
    state.toolOptions.setValue(state.toolOptions.value().copyWith({
        .shapes = state.toolOptions.value().shapes.copyWith({.shape = ShapeKind::star}),
        .arrows = state.toolOptions.value().arrows.copyWith({.twoSidedArrow = true}),
    }));
    ToolOptions const& o = state.toolOptions.value();
    struct Case {
        char const* name;
        Tools tool;
        std::vector<Offset> path;
        PointerDeviceKind kind;
        std::function<void(Stroke const&)> check;
    };
    auto const mouse = PointerDeviceKind::mouse;
    Case const cases[] = {
        {"pen click", Tools::draw, {{10, 10}}, mouse,
            [](Stroke const& s) {
                ASSERT_EQ(s.points.size(), 2u);
                EXPECT_EQ(s.points[1], s.points[0] + Offset(0.001, 0));
                EXPECT_EQ(s.pressures, (std::vector<double> {0.5, 0.5}));
            }},
        {"stylus pen", Tools::draw, {{10, 10}, {30, 30}}, PointerDeviceKind::stylus,
            [](Stroke const& s) {
                EXPECT_EQ(s.pressures, (std::vector<double> {0.8, 0.8, 0.8}));
            }},
        {"highlighter", Tools::hightlight, {{10, 10}, {30, 10}}, mouse,
            [&](Stroke const& s) {
                EXPECT_EQ(s.color, o.highlight.color);
                EXPECT_EQ(s.width, o.highlight.strokeWidth);
                EXPECT_FALSE(s.strokePattern);
                EXPECT_EQ(s.points.size(), 3u);
            }},
        {"line click", Tools::line, {{10, 10}}, mouse,
            [](Stroke const& s) {
                EXPECT_EQ(s.points, (std::vector<Offset> {{110, 60}}));
            }},
        {"line drag", Tools::line, {{10, 10}, {20, 20}, {50, 40}}, mouse,
            [](Stroke const& s) {
                EXPECT_EQ(s.points, (std::vector<Offset> {{110, 60}, {150, 90}}));
            }},
        {"two-sided arrow", Tools::arrows, {{10, 10}, {50, 40}}, mouse,
            [&](Stroke const& s) {
                EXPECT_EQ(s.twoSidedArrow, true);
                EXPECT_EQ(s.width, o.arrows.strokeWidth);
                EXPECT_EQ(s.points.size(), 2u);
            }},
        {"star", Tools::shapes, {{10, 10}, {20, 20}, {50, 40}}, mouse,
            [&](Stroke const& s) {
                EXPECT_TRUE(s.points.empty());
                EXPECT_EQ(s.startPosition, (Offset {110, 60}));
                EXPECT_EQ(s.endPosition, (Offset {150, 90}));
                EXPECT_EQ(s.shapeKind, ShapeKind::star);
                EXPECT_EQ(s.width, o.shapes.borderWidth);
            }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        select(c.tool);
        auto const before = state.strokeStore.size();
        drag(c.path, c.kind, 0.8);
        ASSERT_EQ(state.strokeStore.size(), before + 1);
        EXPECT_EQ(last()->tool, c.tool);
        c.check(*last());
    }
    for (Tools tool : {Tools::cursor, Tools::move}) {
        select(tool);
        drag({{10, 10}, {50, 50}});
    }
    EXPECT_EQ(state.strokeStore.size(), std::size(cases)) << "the cursor and move tools draw nothing";
}

// The lines a move logs, word for word and in order, for each tool and for fractional and negative positions: logs
// are read by people and by scripts, and the moves' lines are built with care for speed.
TEST_F(DrawingWindowTest, EachMoveLogsWhatItDidInItsOwnLines)
{
    struct Case {
        char const* name;
        Tools tool;
        Offset at;
        int buttons;
        std::vector<std::string> lines;
    };
    std::string const move = "[DrawingWindow] onPointerMove - ";
    Case const cases[] = {
        {"pen", Tools::draw, {20.25, 7.75}, kPrimaryButton,
            {move
                    + "tool: Tools.draw, hasPrimaryButton: true, activeStroke: true, local: Offset(20.3, 7.8), global: "
                      "Offset(120.3, 57.8)",
                move + "added point to draw, total points: 3"}},
        {"highlighter", Tools::hightlight, {-30.05, 0}, kPrimaryButton,
            {move
                    + "tool: Tools.hightlight, hasPrimaryButton: true, activeStroke: true, local: Offset(-30.1, 0.0), "
                      "global: Offset(70.0, 50.0)",
                move + "added point to hightlight, total points: 3"}},
        {"line", Tools::line, {1234.5, 999.95}, kPrimaryButton,
            {move
                    + "tool: Tools.line, hasPrimaryButton: true, activeStroke: true, local: Offset(1234.5, 1000.0), "
                      "global: Offset(1334.5, 1050.0)",
                move + "updated line endpoint"}},
        {"arrow", Tools::arrows, {5, 5}, kPrimaryButton,
            {move
                    + "tool: Tools.arrows, hasPrimaryButton: true, activeStroke: true, local: Offset(5.0, 5.0), "
                      "global: "
                      "Offset(105.0, 55.0)",
                move + "updated arrows endpoint"}},
        {"shape", Tools::shapes, {5, 5}, kPrimaryButton,
            {move
                    + "tool: Tools.shapes, hasPrimaryButton: true, activeStroke: true, local: Offset(5.0, 5.0), "
                      "global: "
                      "Offset(105.0, 55.0)",
                move + "updated shape endPosition"}},
        {"released elsewhere", Tools::draw, {5, 5}, 0,
            {move
                    + "tool: Tools.draw, hasPrimaryButton: false, activeStroke: true, local: Offset(5.0, 5.0), global: "
                      "Offset(105.0, 55.0)",
                move + "no primary button, finalizing stroke"}},
        {"cursor", Tools::cursor, {5, 5}, kPrimaryButton,
            {move
                + "tool: Tools.cursor, hasPrimaryButton: true, activeStroke: false, local: Offset(5.0, 5.0), global: "
                  "Offset(105.0, 55.0)"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        select(c.tool);
        if (c.tool != Tools::cursor)
            press({10, 10});
        ::testing::internal::CaptureStdout();
        event(PointerEventType::move, c.at, c.buttons);
        std::istringstream out(::testing::internal::GetCapturedStdout());
        std::vector<std::string> lines;
        for (std::string line; std::getline(out, line);)
            if (line.starts_with(move))
                lines.push_back(line);
        EXPECT_EQ(lines, c.lines);
        event(PointerEventType::up, c.at, 0);
        tester->pump();
    }
}

TEST_F(DrawingWindowTest, AMoveWithoutTheButtonFinishesTheStrokeAndACancelDiscardsIt)
{
    select(Tools::draw);
    press({10, 10});
    event(PointerEventType::move, {20, 20});
    event(PointerEventType::move, {30, 30}, 0); // released where the window did not see it
    EXPECT_EQ(state.strokeStore.size(), 1u);
    EXPECT_FALSE(state.activeStroke);

    auto const undoable = state.history.canUndo();
    state.undo();
    press({10, 10});
    event(PointerEventType::move, {20, 20});
    event(PointerEventType::cancel, {20, 20}, 0);
    EXPECT_EQ(state.strokeStore.size(), 0u);
    EXPECT_FALSE(state.activeStroke);
    EXPECT_TRUE(undoable);
    EXPECT_FALSE(state.canUndo.value()) << "a cancelled stroke enters no history";
}

TEST_F(DrawingWindowTest, TheEraserErasesWherePressedAndDraggedButNotWhereHovered)
{
    select(Tools::line);
    drag({{10, 10}, {100, 10}});
    drag({{10, 200}, {100, 200}});
    select(Tools::erase);
    event(PointerEventType::hover, {50, 10}, 0);
    press({300, 100});
    event(PointerEventType::up, {300, 100}, 0);
    EXPECT_EQ(state.strokeStore.size(), 2u);
    EXPECT_EQ(state.history.canUndo(), true);
    drag({{300, 100}, {50, 12}, {50, 198}});
    EXPECT_EQ(state.strokeStore.size(), 0u);
    state.undo();
    EXPECT_EQ(state.strokeStore.size(), 1u) << "each erasing move is its own step";
}

TEST_F(DrawingWindowTest, TextBoxesArePlacedTypedCommittedAndDiscarded)
{
    select(Tools::text);
    drag({{30, 40}});
    type("  hi ");
    EXPECT_TRUE(tester->key(logical_keys::enter));
    tester->pump();
    ASSERT_EQ(state.strokeStore.size(), 1u);
    StrokePtr const text = last();
    EXPECT_EQ(text->text, "  hi ") << "white space is kept";
    EXPECT_EQ(text->points, (std::vector<Offset> {{130, 90}}));
    EXPECT_EQ(text->color, state.toolOptions.value().text.textColor);
    EXPECT_EQ(text->pressures, (std::vector<double> {0.5}));
    EXPECT_EQ(text->width, 0.0);

    struct Case {
        char const* name;
        std::string typed;
        std::function<void()> end;
    };
    Case const discarded[] = {
        {"blank", "   ", [&] { tester->key(logical_keys::enter); }},
        {"blank in other scripts", "\u00A0\u2003\u3000", [&] { tester->key(logical_keys::enter); }},
        {"escape", "gone", [&] { tester->key(logical_keys::escape); }},
        {"tool change", "gone", [&] { select(Tools::draw); }},
    };
    for (Case const& c : discarded) {
        SCOPED_TRACE(c.name);
        select(Tools::text);
        drag({{200, 200}});
        type(c.typed);
        c.end();
        tester->pump();
        type("x");
        tester->key(logical_keys::enter);
        EXPECT_EQ(state.strokeStore.size(), 1u);
        EXPECT_EQ(last(), text);
    }

    // A press elsewhere while a box is open commits it and opens the next one there.
    select(Tools::text);
    drag({{200, 200}});
    type("one");
    drag({{200, 260}});
    tester->pump(); // the new box opens after the commit's frame, and takes the focus after its own
    type("two");
    tester->key(logical_keys::enter);
    ASSERT_EQ(state.strokeStore.size(), 3u);
    EXPECT_EQ(last()->text, "two");
    EXPECT_EQ(last()->points.front(), (Offset {300, 310}));
}

// The empty box's hint stands out from the box as the light theme's hint (60 % black) does from white, on a dark box
// too, whatever desktop shows through a translucent one: at least the 4.5 : 1 of readable text.
TEST_F(DrawingWindowTest, TheHintStandsOutFromTheTextBox)
{
    auto const luminance = [](double r, double g, double b) {
        auto const linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
    };
    // The window's premultiplied pixel over an opaque desktop grey.
    auto const shown = [&](Color pixel, double desktop) {
        double const a = pixel.opacity();
        return luminance(pixel.red() / 255.0 + (1 - a) * desktop, pixel.green() / 255.0 + (1 - a) * desktop,
            pixel.blue() / 255.0 + (1 - a) * desktop);
    };
    struct Case {
        std::uint32_t fill;
        double desktop;
    };
    Case const cases[] {{0xCC000000, 0.0}, {0xCC000000, 1.0}, {0xFFFFFFFF, 0.0}, {0xFFFFEB3B, 0.5}};
    for (Case const c : cases) {
        SCOPED_TRACE(Color(c.fill).value);
        state.toolOptions.setValue(state.toolOptions.value().copyWith(
            {.text = state.toolOptions.value().text.copyWith({.backgroundColor = Color(c.fill)})}));
        select(Tools::text);
        drag({{30, 40}});
        tester->pump();
        auto const pixels = tester->render();
        // Inside the border and padding, right of the caret: the hint's glyphs on the box's fill.
        double const fill = shown(pixels->pixel(30 + 150, 40 + 8), c.desktop);
        double best = 1;
        for (int y = 40 + 6; y < 40 + 20; ++y)
            for (int x = 30 + 10; x < 30 + 60; ++x) {
                double const l = shown(pixels->pixel(x, y), c.desktop);
                best = std::max(best, (std::max(l, fill) + 0.05) / (std::min(l, fill) + 0.05));
            }
        EXPECT_GE(best, 4.5);
        tester->key(logical_keys::escape);
        tester->pump();
    }
}

TEST_F(DrawingWindowTest, ReopenedTextIsReplacedOnTopOrDeletedByClearingIt)
{
    select(Tools::text);
    drag({{30, 40}});
    type("note");
    tester->key(logical_keys::enter);
    select(Tools::draw);
    drag({{20, 45}, {80, 45}}); // a pen stroke across the box, above it in painting order
    StrokePtr const note = state.strokeStore.strokesById().begin()->stroke;

    select(Tools::text);
    state.toolOptions.setValue(state.toolOptions.value().copyWith(
        {.text = state.toolOptions.value().text.copyWith({.fontSize = 30.0, .textColor = Color(0xFF00FF00)})}));
    drag({{36, 62}});
    tester->key(logical_keys::enter);
    ASSERT_EQ(state.strokeStore.size(), 2u);
    EXPECT_EQ(last()->text, "note");
    EXPECT_EQ(last()->fontSize, 30.0) << "the current size";
    EXPECT_EQ(last()->color, note->color) << "its own colour";
    EXPECT_EQ(last()->points, note->points);
    EXPECT_NE(last(), note);

    tester->pump(); // the box closes
    drag({{36, 62}});
    for (int i = 0; i < 4; ++i)
        tester->key(logical_keys::backspace);
    tester->key(logical_keys::enter);
    ASSERT_EQ(state.strokeStore.size(), 1u);
    EXPECT_EQ(last()->tool, Tools::draw);
    state.undo();
    EXPECT_EQ(state.strokeStore.size(), 2u) << "undo brings the deleted text back";

    drag({{22, 45}}); // on the pen stroke, left of the box
    type("new");
    tester->key(logical_keys::enter);
    EXPECT_EQ(state.strokeStore.size(), 3u);
    EXPECT_EQ(last()->text, "new");
    EXPECT_EQ(last()->points.front(), (Offset {122, 95}));
}

TEST_F(DrawingWindowTest, TheTextToolOutlinesTheTextBoxItMovesOverWithoutThePrimaryButton)
{
    select(Tools::text);
    drag({{30, 40}});
    type("note");
    tester->key(logical_keys::enter);
    tester->pump();
    Offset const outline {26, 50}; // on the outline's left edge, 4 points left of the box
    ASSERT_EQ(pixelAt(outline).alpha(), 0);

    event(PointerEventType::move, {40, 50}, kSecondaryButton);
    EXPECT_GT(pixelAt(outline).alpha(), 0) << "over the box";
    event(PointerEventType::move, {40, 50}, kPrimaryButton);
    EXPECT_EQ(pixelAt(outline).alpha(), 0) << "the primary button held";
    event(PointerEventType::move, {40, 50}, kSecondaryButton);
    event(PointerEventType::move, {300, 250}, kSecondaryButton);
    EXPECT_EQ(pixelAt(outline).alpha(), 0) << "away from the box";
}

TEST_F(DrawingWindowTest, TheDrawnCursorReplacesTheSystemCursorOnlyForDrawingTools)
{
    struct Case {
        Tools tool;
        bool screenshot;
        MouseCursor cursor;
        bool drawn;
    };
    for (Case const c :
        {Case {Tools::cursor, false, MouseCursor::basic, false}, Case {Tools::draw, false, MouseCursor::none, true},
            Case {Tools::move, false, MouseCursor::none, true}, Case {Tools::draw, true, MouseCursor::basic, false}}) {
        SCOPED_TRACE(toString(c.tool) + (c.screenshot ? " in a screenshot" : ""));
        select(c.tool);
        state.isScreenshotActive.setValue(c.screenshot);
        event(PointerEventType::hover, {200, 150}, 0);
        tester->pump();
        EXPECT_EQ(tester->view().currentCursor(), c.cursor);
        EXPECT_EQ(pixelAt({205, 150}).alpha() > 0, c.drawn) << "the crosshair's arm";
    }
}

// A cursor move builds the window and its drawing layer once each, in that order, as every build does, and moves the
// drawn cursor; changes of other kinds that follow cursor moves (a stroke, a text box, a tool) still show.
TEST_F(DrawingWindowTest, CursorMovesRebuildTheLayersAndLaterChangesStillShow)
{
    select(Tools::draw);
    auto builds = [] {
        std::istringstream in(::testing::internal::GetCapturedStdout());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("[DrawingWindow] build"))
                lines.push_back(line.substr(0, line.find(" - ")));
        return lines;
    };
    std::vector<std::string> const oneBuild {"[DrawingWindow] build", "[DrawingWindow] build ValueListenableBuilder"};
    Offset previous {-100, -100};
    for (Offset const at : {Offset {200, 150}, Offset {120, 80}, Offset {300, 200}, Offset {300, 200}}) {
        SCOPED_TRACE(at.toString());
        ::testing::internal::CaptureStdout();
        event(PointerEventType::hover, at, 0);
        tester->pump();
        EXPECT_EQ(builds(), oneBuild);
        EXPECT_GT(pixelAt(at + Offset {5, 0}).alpha(), 0) << "the crosshair's arm where the cursor went";
        if (previous != at) {
            EXPECT_EQ(pixelAt(previous + Offset {5, 0}).alpha(), 0) << "and not where it was";
        }
        previous = at;
    }

    drag({{40, 250}, {80, 250}, {120, 250}});
    EXPECT_GT(pixelAt({80, 250}).alpha(), 200) << "the stroke drawn after cursor moves";
    ::testing::internal::CaptureStdout();
    event(PointerEventType::hover, {200, 100}, 0);
    tester->pump();
    std::istringstream printed(::testing::internal::GetCapturedStdout());
    std::vector<std::string> lines;
    for (std::string line; std::getline(printed, line);)
        lines.push_back(line);
    EXPECT_EQ(lines,
        (std::vector<std::string> {
            "[DrawingWindow] build - selectedTool: Tools.draw, strokes: 1, activeStroke: false",
            "[DrawingWindow] build ValueListenableBuilder - tool: Tools.draw, version: 3, highlightVer: 0, "
            "screenshotVer: 0, _strokeStoreVersion: 2",
        }));

    select(Tools::text);
    drag({{30, 40}});
    event(PointerEventType::hover, {60, 60}, 0);
    tester->pump();
    type("ok");
    EXPECT_TRUE(tester->key(logical_keys::enter)) << "the text box opened after cursor moves takes the keys";
    tester->pump();
    ASSERT_EQ(state.strokeStore.size(), 2u);
    EXPECT_EQ(last()->text, "ok");

    select(Tools::cursor);
    event(PointerEventType::hover, {250, 150}, 0);
    EXPECT_EQ(pixelAt({255, 150}).alpha(), 0) << "no drawn cursor for the cursor tool";
    EXPECT_EQ(tester->view().currentCursor(), MouseCursor::basic);
}

// While a selection is on, the window under the pointer is framed and the rest dimmed from the first hover, and a
// selection starts with nothing framed whatever the last one hovered.
TEST_F(DrawingWindowTest, TheSelectionFramesTheHoveredWindowFromItsFirstHover)
{
    // On the desktop at (150, 100)-(300, 250): in this window at (50, 50)-(200, 200).
    state.cachedWindows
        = {WindowInfoData {.hwnd = 7, .left = 150, .top = 100, .right = 300, .bottom = 250, .title = "Notes"}};
    // Below the hint, outside the window: dimmed only while the window is framed.
    auto const dimmed = [&] { return pixelAt({10, 260}).alpha() > 0; };
    for (int selection = 1; selection <= 2; ++selection) {
        SCOPED_TRACE(selection);
        state.startScreenshotToolMode();
        select(Tools::screenshot);
        EXPECT_FALSE(dimmed()) << "nothing hovered yet";
        event(PointerEventType::hover, {100, 100}, 0);
        EXPECT_TRUE(dimmed()) << "the window under the pointer";
        EXPECT_EQ(pixelAt({100, 120}).alpha(), 0) << "its inside stays clear";
        event(PointerEventType::hover, {350, 280}, 0);
        EXPECT_FALSE(dimmed()) << "the bare desktop";
        event(PointerEventType::hover, {120, 120}, 0);
        EXPECT_TRUE(dimmed());
        state.finishScreenshotSelection();
        select(Tools::cursor);
    }
}

} // namespace
} // namespace inkvane
