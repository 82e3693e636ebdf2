#include "engine/widgets/animation.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/flex.hpp"
#include "engine/widgets/focus.hpp"
#include "engine/widgets/slider.hpp"
#include "engine/widgets/test/widget_tester.hpp"
#include "engine/widgets/text_field.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace inkvane {
namespace {

using testing::WidgetTester;
using namespace std::chrono_literals;

TEST(TextField, EditsAtTheCaretSubmitsOnEnterAndPassesOtherKeysOn)
{
    TextEditingController controller;
    FocusNode field;
    std::vector<std::string> submitted;
    int escapes = 0;
    TextFieldOptions o;
    o.controller = &controller;
    o.focusNode = &field;
    o.decoration.hintText = "Type text...";
    o.onSubmitted = [&](std::string const& text) { submitted.push_back(text); };
    Focus::Options outer;
    outer.onKeyEvent = [&](FocusNode&, KeyEvent const& e) {
        escapes += e.logicalKey == logical_keys::escape;
        return KeyEventResult::handled;
    };
    WidgetTester tester(make<Focus>(outer,
        make<Align>(AlignConfig {Alignment::topLeft(), std::nullopt, std::nullopt},
            make<ConstrainedBox>(BoxConstraints {0, 400, 0, kInfinity}, make<TextField>(o)))));
    field.requestFocus();
    for (char const* c : {"a", "b", "é", " "})
        tester.key(LogicalKey::printable(static_cast<unsigned char>(c[0])), c);
    tester.key(logical_keys::backspace);
    tester.key(logical_keys::arrowLeft);
    tester.key(logical_keys::arrowLeft);
    tester.key(logical_keys::deleteKey);
    tester.key(LogicalKey::printable(U'x'), "X");
    tester.key(logical_keys::end);
    tester.key(LogicalKey::printable(U'z'), "z", key_modifiers::control); // a shortcut, not text
    tester.key(logical_keys::escape);
    tester.key(logical_keys::enter);
    EXPECT_EQ(controller.text(), "aXé");
    EXPECT_EQ(submitted, (std::vector<std::string> {"aXé"}));
    EXPECT_EQ(escapes, 1);
    tester.pump();
    EXPECT_EQ(tester.view().renderView().child()->child()->size().width, 400) << "the field fills its width";
}

// What the user sees as one character goes in one step: a letter with its combining accent, an emoji with its skin
// tone, a family joined from several emoji, a flag.
TEST(TextField, BackspaceDeleteAndArrowsTakeWholeGraphemeClusters)
{
    struct Case {
        char const* name;
        std::string text;
        int caretMoves; // from the end, before the edit
        bool backspace; // else delete forward
        std::string after;
    };
    const Case cases[] {
        {"skin tone", "a\U0001F44D\U0001F3FD", 0, true, "a"},
        {"combining accent", "e\u0301x", -1, true, "x"},
        {"joined family", "\U0001F469\u200D\U0001F469\u200D\U0001F467!", -1, true, "!"},
        {"flag", "\U0001F1EB\U0001F1F7b", -2, false, "b"},
        {"plain letters", "abc", -1, true, "ac"},
    };
    for (Case const& c : cases) {
        TextEditingController controller;
        controller.setText(c.text);
        controller.moveCaret(c.caretMoves);
        if (c.backspace)
            controller.deleteBackward();
        else
            controller.deleteForward();
        EXPECT_EQ(controller.text(), c.after) << c.name;
    }
}

// The focused field also has its window take the keyboard, until it lets go of the focus.
TEST(TextField, APressMovesTheCaretAndTakesTheFocusAndTheKeyboard)
{
    TextEditingController controller("abcdef");
    FocusNode field;
    TextFieldOptions o;
    o.controller = &controller;
    o.focusNode = &field;
    WidgetTester tester(make<Align>(AlignConfig {Alignment::topLeft(), std::nullopt, std::nullopt},
        make<SizedBox>(200.0, std::nullopt, make<TextField>(o))));
    std::vector<bool> keyboard;
    tester.view().onTakesKeyboardChanged = [&](bool takes) { keyboard.push_back(takes); };
    EXPECT_FALSE(field.hasFocus());
    tester.tap({1, 5});
    EXPECT_TRUE(field.hasFocus());
    EXPECT_EQ(controller.caret(), 0u);
    tester.tap({199, 5});
    EXPECT_EQ(controller.caret(), 6u);
    field.unfocus();
    EXPECT_EQ(keyboard, (std::vector<bool> {true, false}));
}

// A text longer than its field scrolls so that the caret stays in sight: at the end while typing, at the start after
// Home, at the end after End, and at the end of a long text the field opens with; a press lands on the character
// shown under it.
TEST(TextField, TheCaretStaysInSightOfALongText)
{
    constexpr double kWidth = 200;
    TextEditingController controller;
    FocusNode field;
    TextEditingController reopened(std::string(80, 'w'));
    FocusNode other;
    TextFieldOptions o;
    o.controller = &controller;
    o.focusNode = &field;
    o.style.color = Color(0xFFFF0000);
    o.style.fontSize = 16;
    auto const tree = [&] {
        return make<Align>(AlignConfig {Alignment::topLeft(), std::nullopt, std::nullopt},
            make<SizedBox>(kWidth, std::nullopt, make<TextField>(o)));
    };
    WidgetTester tester(tree());
    field.requestFocus();
    // The caret is the one ink that spans the line from top to bottom.
    auto const caretX = [&] {
        tester.pump();
        auto const pixels = tester.render();
        for (int x = 0; x < int(kWidth); ++x) {
            bool full = true;
            for (int y = 1; y < 16 && full; ++y)
                full = pixels->pixel(x, y).alpha() == 255;
            if (full)
                return x;
        }
        return -1;
    };
    for (int i = 0; i < 60; ++i)
        tester.key(LogicalKey::printable(U'm'), "m");
    EXPECT_GE(caretX(), kWidth - 8) << "typing at the end";
    tester.key(logical_keys::home);
    EXPECT_EQ(caretX(), 0) << "Home";
    tester.key(logical_keys::end);
    EXPECT_GE(caretX(), kWidth - 8) << "End";
    tester.tap({kWidth - 1, 5});
    EXPECT_EQ(controller.caret(), controller.text().size()) << "a press at the right edge";
    tester.tap({1, 5});
    EXPECT_GE(controller.caret(), 20u) << "a press at the left edge of the scrolled text";
    tester.key(logical_keys::end);

    o.controller = &reopened;
    o.focusNode = &other;
    tester.pumpWidget(tree());
    other.requestFocus();
    EXPECT_GE(caretX(), kWidth - 8) << "a long text opened";
}

TEST(Slider, PressesAndDragsSnapToTheDivisionsAndReportOnlyChanges)
{
    std::vector<double> reported;
    double value = 4;
    auto tree = [&] {
        SliderOptions o;
        o.value = value;
        o.min = 1;
        o.max = 20;
        o.divisions = 19;
        o.onChanged = [&](double v) {
            reported.push_back(v);
            value = v;
        };
        // A 238-point slider: the track runs from x 24 to 214, 10 points per step.
        return make<Align>(AlignConfig {Alignment::topLeft(), std::nullopt, std::nullopt},
            make<SizedBox>(238.0, std::nullopt, make<Slider>(o)));
    };
    WidgetTester tester(tree());
    EXPECT_EQ(tester.view().renderView().child()->child()->size().height, Slider::kHeight);
    tester.pointer(PointerEventType::down, {24 + 30 + 4, 24}); // 3.4 steps → 4.0: unchanged, not reported
    tester.pointer(PointerEventType::move, {24 + 56, 24}); // 5.6 steps → 7.0
    tester.pumpWidget(tree());
    tester.pointer(PointerEventType::move, {500, 24}); // past the end → 20.0
    tester.pumpWidget(tree());
    tester.pointer(PointerEventType::up, {500, 24}, 0);
    tester.pointer(PointerEventType::move, {30, 24}, 0); // after the release: nothing
    EXPECT_EQ(reported, (std::vector<double> {7.0, 20.0}));

    struct Case {
        double x, min, max;
        int divisions;
        double expected;
    } const cases[]
        = {{24, 8, 72, 64, 8}, {24 + 95, 8, 72, 64, 40}, {24 + 95, 5, 50, 45, 27.5 + 0.5}, {0, 5, 50, 45, 5}};
    for (auto const& c : cases) {
        SliderOptions o;
        o.min = c.min;
        o.max = c.max;
        o.divisions = c.divisions;
        EXPECT_DOUBLE_EQ(Slider::valueAt(o, c.x, 238), c.expected) << c.x;
    }
}

TEST(Animation, CurvesEaseBetweenTheirEnds)
{
    EXPECT_DOUBLE_EQ(curves::linear.transform(0.3), 0.3);
    EXPECT_NEAR(curves::easeInOut.transform(0.5), 0.5, 1e-6);
    EXPECT_LT(curves::easeInOut.transform(0.2), 0.2);
    EXPECT_GT(curves::easeInOut.transform(0.8), 0.8);
    EXPECT_DOUBLE_EQ(curves::easeInOut.transform(1.0), 1.0);
}

TEST(Animation, AnimatedContainerMovesItsColourAndPaddingLinearly)
{
    auto tree = [](bool tinted) {
        AnimatedContainerOptions o;
        o.color = tinted ? Color(0xFF0000FF) : Color(0x000000FF);
        o.padding = EdgeInsets::all(tinted ? 20 : 0);
        return make<Align>(AlignConfig {Alignment::topLeft(), std::nullopt, std::nullopt},
            make<AnimatedContainer>(o, make<SizedBox>(10.0, 10.0)));
    };
    WidgetTester tester(tree(false));
    tester.pumpWidget(tree(true)); // the animation starts in this frame
    tester.pump(100ms);
    RenderBox* box = tester.view().renderView().child()->child();
    EXPECT_EQ(box->size(), (Size {30, 30}));
    EXPECT_NEAR(tester.render()->pixel(1, 1).alpha(), 128, 1);
    tester.pump(100ms);
    EXPECT_EQ(box->size(), (Size {50, 50}));
    tester.pump(16ms);
    EXPECT_FALSE(WidgetsBinding::instance().hasScheduledFrame()) << "a finished animation asks for no frames";
}

TEST(Animation, AnimatedSizeEasesToItsChildsNewSize)
{
    auto tree = [](double width) {
        AnimatedSizeConfig c;
        c.curve = curves::easeInOut;
        c.alignment = Alignment::topCenter();
        return make<Align>(AlignConfig {Alignment::topLeft(), std::nullopt, std::nullopt},
            make<AnimatedSize>(c, make<SizedBox>(width, 40.0)));
    };
    WidgetTester tester(tree(100));
    RenderBox* box = tester.view().renderView().child()->child();
    EXPECT_EQ(box->size(), (Size {100, 40}));
    tester.pumpWidget(tree(200));
    EXPECT_EQ(box->size(), (Size {100, 40}));
    tester.pump(16ms); // the animation's first frame: the new size was seen in the last layout
    tester.pump(50ms);
    EXPECT_NEAR(box->size().width, 100 + 100 * curves::easeInOut.transform(0.25), 1e-6);
    EXPECT_NEAR(box->child()->localToGlobal({}).dx - box->localToGlobal({}).dx, (box->size().width - 200) / 2, 1e-9)
        << "the child is centred";
    tester.pump(150ms);
    EXPECT_EQ(box->size(), (Size {200, 40}));
}

TEST(Animation, ATickerTicksEveryFrameUntilStopped)
{
    std::vector<long> elapsed;
    Ticker ticker([&](std::chrono::microseconds e) { elapsed.push_back(static_cast<long>(e.count() / 1000)); });
    WidgetTester tester(SizedBox::shrink());
    ticker.start();
    tester.pump(16ms);
    tester.pump(16ms);
    tester.pump(20ms);
    ticker.stop();
    tester.pump(16ms);
    EXPECT_EQ(elapsed, (std::vector<long> {0, 16, 36}));
    EXPECT_FALSE(ticker.isActive());
}

} // namespace
} // namespace inkvane
