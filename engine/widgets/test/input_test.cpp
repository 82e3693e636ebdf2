#include "engine/widgets/basic.hpp"
#include "engine/widgets/flex.hpp"
#include "engine/widgets/focus.hpp"
#include "engine/widgets/material.hpp"
#include "engine/widgets/pointer_widgets.hpp"
#include "engine/widgets/test/widget_tester.hpp"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace inkvane {
namespace {

using testing::WidgetTester;

PositionedConfig place(double left, double top, double width, double height)
{
    PositionedConfig p;
    p.left = left;
    p.top = top;
    p.width = width;
    p.height = height;
    return p;
}

TEST(Input, HitTestBehavioursDecideWhoHearsAPress)
{
    std::multiset<std::string> heard;
    auto listener = [&](char const* name, HitTestBehavior behavior, WidgetRef child) {
        ListenerOptions o;
        o.behavior = behavior;
        o.onPointerDown = [&heard, name](const BoxPointerEvent&) { heard.insert(name); };
        return make<Listener>(o, child);
    };
    WidgetTester tester(make<Stack>(StackConfig {},
        WidgetList {
            listener("bottom", HitTestBehavior::opaque, SizedBox::expand()),
            make<Positioned>(
                place(0, 0, 100, 100), listener("translucent", HitTestBehavior::translucent, SizedBox::expand())),
            make<Positioned>(place(200, 0, 100, 100),
                listener("defer", HitTestBehavior::deferToChild,
                    make<Center>(make<SizedBox>(10.0, 10.0, make<ColoredBox>(Color(0xFF000000)))))),
        }));
    struct Case {
        Offset at;
        std::multiset<std::string> expected;
    } const cases[] = {
        {{50, 50}, {"translucent", "bottom"}},
        {{210, 10}, {"bottom"}},
        {{250, 50}, {"defer"}},
        {{350, 250}, {"bottom"}},
    };
    for (auto const& c : cases) {
        heard.clear();
        tester.pointer(PointerEventType::down, c.at);
        tester.pointer(PointerEventType::up, c.at, 0);
        EXPECT_EQ(heard, c.expected) << c.at.toString();
    }
}

TEST(Input, APressKeepsItsListenerForItsMovesAndReleaseEvenOutside)
{
    std::vector<std::string> seen;
    ListenerOptions o;
    o.behavior = HitTestBehavior::opaque;
    auto log = [&](char const* what) {
        return [&seen, what](const BoxPointerEvent& e) { seen.push_back(what + e.localPosition.toString()); };
    };
    o.onPointerDown = log("down");
    o.onPointerMove = log("move");
    o.onPointerUp = log("up");
    o.onPointerHover = log("hover");
    WidgetTester tester(
        make<Stack>(StackConfig {}, WidgetList {make<Positioned>(place(10, 10, 50, 50), make<Listener>(o, nullptr))}));
    tester.pointer(PointerEventType::down, {20, 20});
    tester.pointer(PointerEventType::move, {300, 200});
    tester.pointer(PointerEventType::up, {300, 200}, 0);
    tester.hover({300, 200});
    tester.hover({15, 15});
    EXPECT_EQ(seen,
        (std::vector<std::string> {"down" + Offset {10, 10}.toString(), "move" + Offset {290, 190}.toString(),
            "up" + Offset {290, 190}.toString(), "hover" + Offset {5, 5}.toString()}));
}

TEST(Input, MouseRegionsHearEnterAndExitAndPickTheCursor)
{
    std::vector<std::string> seen;
    std::vector<MouseCursor> cursors;
    auto region = [&](char const* name, MouseCursor cursor, WidgetRef child) {
        MouseRegionOptions o;
        o.cursor = cursor;
        o.onEnter = [&seen, name](const BoxPointerEvent&) { seen.push_back(std::string("enter ") + name); };
        o.onExit = [&seen, name](const BoxPointerEvent&) { seen.push_back(std::string("exit ") + name); };
        return make<MouseRegion>(o, child);
    };
    // The outer region fills the view; the inner one is a 20-point square in its centre that defers the cursor.
    auto tree = [&](MouseCursor outer) {
        return region("outer", outer, make<Center>(region("inner", MouseCursor::defer, make<SizedBox>(20.0, 20.0))));
    };
    WidgetTester tester(tree(MouseCursor::move));
    tester.view().onCursorChanged = [&](MouseCursor c) { cursors.push_back(c); };
    tester.hover({5, 5});
    tester.hover({200, 150});
    tester.hover({201, 151}); // still over both: no news
    tester.hover({6, 6});
    tester.view().dispatchPointerExit();
    EXPECT_EQ(seen, (std::vector<std::string> {"enter outer", "enter inner", "exit inner", "exit outer"}));
    EXPECT_EQ(cursors, (std::vector<MouseCursor> {MouseCursor::move}));
    EXPECT_EQ(tester.view().currentCursor(), MouseCursor::move) << "the inner region defers to the outer one";
    tester.hover({6, 6});
    tester.pumpWidget(tree(MouseCursor::none)); // a region under a resting pointer changes its cursor
    EXPECT_EQ(cursors.back(), MouseCursor::none);
}

TEST(Input, TheDeepestTapHandlerWinsAndATapEndsInside)
{
    std::vector<std::string> taps;
    auto detector = [&](char const* name, WidgetRef child) {
        GestureDetectorOptions o;
        o.onTap = [&taps, name] { taps.push_back(name); };
        o.behavior = HitTestBehavior::opaque;
        return make<GestureDetector>(o, child);
    };
    WidgetTester tester(detector("outer", make<Center>(detector("inner", make<SizedBox>(40.0, 40.0)))));
    tester.tap({200, 150});
    tester.tap({10, 10});
    tester.pointer(PointerEventType::down, {200, 150});
    tester.pointer(PointerEventType::up, {10, 10}, 0); // released outside the inner box
    tester.pointer(PointerEventType::down, {200, 150}, kSecondaryButton);
    tester.pointer(PointerEventType::up, {200, 150}, 0);
    EXPECT_EQ(taps, (std::vector<std::string> {"inner", "outer"}));
}

TEST(Input, InkWellsShowTheHandAndFillOnHover)
{
    int taps = 0;
    InkOptions o;
    o.onTap = [&] { ++taps; };
    o.hoverColor = Color(0xFF00FF00);
    o.borderRadius = BorderRadius::all(12);
    WidgetTester tester(make<Center>(make<InkWell>(o, make<SizedBox>(40.0, 40.0))));
    EXPECT_EQ(tester.render()->pixel(200, 150), Color(0));
    tester.hover({200, 150});
    tester.pump();
    EXPECT_EQ(tester.view().currentCursor(), MouseCursor::click);
    auto pixels = tester.render();
    EXPECT_EQ(pixels->pixel(200, 150), Color(0xFF00FF00));
    EXPECT_EQ(pixels->pixel(181, 131).alpha(), 0) << "rounded corner";
    tester.tap({200, 150});
    EXPECT_EQ(taps, 1);
}

// The toolbar's arrangement: buttons above a background that drags the window and shows the move cursor.
TEST(Input, ButtonsAboveADragAreaTakeTheirPressesAndTheGapsDrag)
{
    int drags = 0, taps = 0;
    ListenerOptions drag;
    drag.behavior = HitTestBehavior::translucent;
    drag.onPointerDown = [&](BoxPointerEvent const&) { ++drags; };
    MouseRegionOptions background;
    background.cursor = MouseCursor::move;
    InkOptions ink;
    ink.onTap = [&] { ++taps; };
    WidgetList buttons;
    for (int i = 0; i < 2; ++i)
        buttons.push_back(make<Padding>(EdgeInsets::only(0, 0, 4, 0),
            make<MouseRegion>(MouseRegionOptions {}, make<InkWell>(ink, make<SizedBox>(32.0, 32.0)))));
    FlexConfig row;
    row.mainAxisSize = MainAxisSize::min;
    WidgetTester tester(make<UnconstrainedBox>(
        make<Stack>(StackConfig {},
            WidgetList {Positioned::fill(make<MouseRegion>(background, make<Listener>(drag, SizedBox::expand()))),
                make<Padding>(EdgeInsets::all(8), make<Row>(row, buttons))}),
        Alignment::topLeft()));
    struct Case {
        Offset at;
        int drags, taps;
        MouseCursor cursor;
    } const cases[] = {
        {{20, 20}, 0, 1, MouseCursor::click}, // on the first button
        {{42, 20}, 1, 0, MouseCursor::move}, // in the gap between the buttons
        {{3, 3}, 1, 0, MouseCursor::move}, // in the padding
    };
    for (auto const& c : cases) {
        drags = taps = 0;
        tester.hover(c.at);
        tester.tap(c.at);
        EXPECT_EQ(drags, c.drags) << c.at.toString();
        EXPECT_EQ(taps, c.taps) << c.at.toString();
        EXPECT_EQ(tester.view().currentCursor(), c.cursor) << c.at.toString();
    }
}

TEST(Input, KeysGoToTheFocusedNodeAndBubbleUp)
{
    std::vector<std::string> seen;
    FocusNode inner;
    auto handler = [&](char const* name, KeyEventResult result) {
        return [&seen, name, result](FocusNode&, const KeyEvent& e) {
            seen.push_back(std::string(name) + " " + e.logicalKey.keyLabel());
            return result;
        };
    };
    auto tree = [&](bool withInner) {
        WidgetRef child = withInner
            ? make<Focus>(Focus::Options {&inner, false, handler("inner", KeyEventResult::ignored)}, SizedBox::shrink())
            : SizedBox::shrink();
        return make<Focus>(Focus::Options {nullptr, true, handler("outer", KeyEventResult::handled)}, child);
    };
    WidgetTester tester(tree(true));
    tester.pump(); // autofocus lands after the first frame
    EXPECT_TRUE(tester.key(logical_keys::keyZ, "z"));
    inner.requestFocus();
    EXPECT_TRUE(inner.hasFocus());
    EXPECT_TRUE(tester.key(logical_keys::escape));
    tester.pumpWidget(tree(false));
    EXPECT_FALSE(inner.hasFocus());
    EXPECT_TRUE(tester.key(logical_keys::keyC, "c", key_modifiers::control));
    EXPECT_TRUE(HardwareKeyboard::instance().isControlPressed());
    EXPECT_EQ(seen, (std::vector<std::string> {"outer Key Z", "inner Escape", "outer Escape", "outer Key C"}))
        << "focus goes back to the outer node when the inner one leaves";
}

} // namespace
} // namespace inkvane
