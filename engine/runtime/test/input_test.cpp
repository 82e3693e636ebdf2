#include "engine/runtime/input_router.hpp"

#include "runtime_testing.hpp"

#include "platform/appkit/application.hpp"
#include "platform/appkit/headless.hpp"
#include "platform/appkit/window.hpp"
#include "platform/x11/session.hpp"

#include <gtest/gtest.h>

using namespace inkvane;
using namespace inkvane::testing;
using appkit::EventType;
namespace headless = inkvane::appkit::headless;

namespace {

struct Seen {
    PointerEventType type;
    std::int64_t viewId;
    Offset position;
    int buttons;
    friend bool operator==(Seen const&, Seen const&) = default;
};

std::ostream& operator<<(std::ostream& out, Seen const& s)
{
    return out << static_cast<int>(s.type) << " view " << s.viewId << " at " << s.position.toString() << " buttons "
               << s.buttons;
}

// A window at (x, y) bottom-left screen points, its view recording every pointer event.
struct RecordedWindow {
    RecordedWindow(double x, double y, std::vector<Seen>& seen, std::vector<PointerEvent>* all = nullptr)
        : controller({100, 80}, "Input")
    {
        auto frame = controller.window()->frame();
        frame.x = x;
        frame.y = y;
        controller.window()->setFrame(frame);
        controller.view().setOnPointerEvent([&seen, all](PointerEvent const& e) {
            seen.push_back({e.type, e.viewId, e.position, e.buttons});
            if (all)
                all->push_back(e);
        });
    }
    std::int64_t id() const { return controller.viewId(); }
    RegularWindowController controller;
};

} // namespace

class InputTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { x11::forceHeadless(); }
};

TEST_F(InputTest, APressIsDeliveredInViewPointsAndItsDragAndReleaseStayWithItsView)
{
    std::vector<Seen> seen;
    std::vector<PointerEvent> all;
    RecordedWindow left(0, 0, seen, &all), right(200, 0, seen);
    // Bottom-left screen points: (10, 70) is 10 from the left and 10 from the top of the 80-point-high left window.
    headless::injectMouseEvent(EventType::mouseMoved, {10, 70});
    headless::injectMouseEvent(EventType::leftMouseDown, {10, 70});
    headless::injectMouseEvent(EventType::rightMouseDown, {12, 70});
    headless::injectMouseEvent(EventType::rightMouseUp, {12, 70});
    headless::injectMouseEvent(EventType::leftMouseDragged, {220, 60}); // over the right window
    headless::injectMouseEvent(EventType::leftMouseUp, {250, 40});
    headless::injectMouseEvent(EventType::mouseMoved, {250, 40});
    headless::injectMouseEvent(EventType::scrollWheel, {250, 40}, 1.0);
    ASSERT_TRUE(drainTasks());
    std::vector<Seen> const expected {
        {PointerEventType::hover, left.id(), {10, 10}, 0},
        {PointerEventType::down, left.id(), {10, 10}, kPrimaryButton},
        {PointerEventType::move, left.id(), {12, 10}, kPrimaryButton | kSecondaryButton},
        {PointerEventType::move, left.id(), {12, 10}, kPrimaryButton},
        {PointerEventType::move, left.id(), {220, 20}, kPrimaryButton},
        {PointerEventType::up, left.id(), {250, 40}, 0},
        {PointerEventType::hover, right.id(), {50, 40}, 0},
        {PointerEventType::scroll, right.id(), {50, 40}, 0},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(all.front().kind, PointerDeviceKind::mouse);
    EXPECT_EQ(all.front().pressure, 1.0);
    EXPECT_EQ(pointerDeviceKindText(all.front().kind), "PointerDeviceKind.mouse");
}

TEST_F(InputTest, AReleaseWithoutItsPressAndEventsForAGoneViewAreDropped)
{
    std::vector<Seen> seen;
    auto window = std::make_unique<RecordedWindow>(0, 0, seen);
    headless::injectMouseEvent(EventType::leftMouseUp, {10, 10});
    headless::injectMouseEvent(EventType::leftMouseDown, {10, 10});
    window.reset(); // destroyed with the press and its delivery pending
    ASSERT_TRUE(drainTasks());
    EXPECT_TRUE(seen.empty());
    std::vector<Seen> again;
    RecordedWindow next(0, 0, again);
    headless::injectMouseEvent(EventType::leftMouseDown, {10, 10});
    ASSERT_TRUE(drainTasks());
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].type, PointerEventType::down); // the gone view's press left nothing behind
}

TEST_F(InputTest, KeysReachTheKeyWindowsViewWithLogicalKeysModifiersAndText)
{
    RegularWindowController controller({50, 50}, "Keys");
    std::vector<KeyEvent> keys;
    controller.view().setOnKeyEvent([&](KeyEvent const& e) {
        keys.push_back(e);
        return true;
    });
    auto const shift = appkit::modifier::shift;
    headless::injectKeyEvent(EventType::keyDown, 0xffe1); // Shift_L
    headless::injectKeyEvent(EventType::keyDown, 'z', "Z", shift); // level-1 symbol of Shift+Z
    headless::injectKeyEvent(EventType::keyDown, 'z', "Z", shift, true); // held
    headless::injectKeyEvent(EventType::keyUp, 'z', "", shift);
    headless::injectKeyEvent(EventType::keyUp, 0xffe1, "", shift);
    headless::injectKeyEvent(EventType::keyDown, 0xff1b, "", appkit::modifier::control); // Escape
    ASSERT_TRUE(drainTasks());
    ASSERT_EQ(keys.size(), 6u);
    EXPECT_EQ(keys[0].logicalKey, logical_keys::shiftLeft);
    EXPECT_EQ(keys[0].modifiers, key_modifiers::shift);
    EXPECT_EQ(keys[1].type, KeyEventType::down);
    EXPECT_EQ(keys[1].logicalKey, logical_keys::keyZ);
    EXPECT_EQ(keys[1].character, "Z");
    EXPECT_EQ(keys[1].modifiers, key_modifiers::shift);
    EXPECT_EQ(keys[2].type, KeyEventType::repeat);
    EXPECT_EQ(keys[3].type, KeyEventType::up);
    EXPECT_EQ(keys[3].character, "");
    EXPECT_EQ(keys[4].modifiers, 0u);
    EXPECT_EQ(keys[5].logicalKey, logical_keys::escape);
    EXPECT_EQ(keys[5].modifiers, key_modifiers::control);
    EXPECT_EQ(keyboardModifiers(), key_modifiers::control);
}

TEST(LogicalKey, KeySymbolsMapToLogicalKeys)
{
    struct Case {
        std::uint32_t symbol;
        LogicalKey key;
        char const* label;
    };
    Case const cases[] = {
        {'z', logical_keys::keyZ, "Key Z"},
        {'Z', logical_keys::keyZ, "Key Z"},
        {'7', LogicalKey::printable(U'7'), "Digit 7"},
        {0xe9, LogicalKey::printable(U'\u00e9'), "Key 0xe9"},
        {0x010020ac, LogicalKey::printable(U'\u20ac'), "Key 0x20ac"},
        {0xff0d, logical_keys::enter, "Enter"},
        {0xff8d, logical_keys::enter, "Enter"},
        {0xff08, logical_keys::backspace, "Backspace"},
        {0xffff, logical_keys::deleteKey, "Delete"},
        {0xff51, logical_keys::arrowLeft, "Arrow Left"},
        {0xffeb, logical_keys::metaLeft, "Meta Left"},
        {0, logical_keys::unidentified, "Unidentified"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(InputRouter::logicalKeyOf(c.symbol), c.key) << c.symbol;
        EXPECT_EQ(c.key.keyLabel(), c.label);
    }
    // Keys without a name still keep apart.
    EXPECT_NE(InputRouter::logicalKeyOf(0xffbe), InputRouter::logicalKeyOf(0xffbf));
}

TEST_F(InputTest, ATabletPointIsAStylusWithItsPressure)
{
    std::vector<Seen> seen;
    std::vector<PointerEvent> all;
    RecordedWindow window(0, 0, seen, &all);
    appkit::Event e;
    e.type = EventType::leftMouseDown;
    e.window = window.controller.window();
    e.locationInWindow = {10, 70};
    e.subtype = appkit::EventSubtype::tabletPoint;
    e.pressure = 0.25;
    appkit::Application::shared().sendEvent(e);
    ASSERT_TRUE(drainTasks());
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].kind, PointerDeviceKind::stylus);
    EXPECT_EQ(all[0].pressure, 0.25);
    EXPECT_EQ(all[0].pressureMax, 1.0);
    EXPECT_EQ(all[0].position, (Offset {10, 10}));
}

TEST_F(InputTest, LeavingTheViewIsToldAtOnceOrAfterTheReleaseOfAPressThatLeftIt)
{
    std::vector<Seen> seen;
    RecordedWindow window(0, 0, seen);
    std::vector<std::size_t> exits; // how many pointer events came before each exit
    window.controller.view().setOnPointerExit([&] { exits.push_back(seen.size()); });
    auto send = [&](EventType type, appkit::Point at) {
        appkit::Event e;
        e.type = type;
        e.window = window.controller.window();
        e.locationInWindow = at;
        appkit::Application::shared().sendEvent(e);
    };
    send(EventType::mouseMoved, {10, 70});
    send(EventType::mouseExited, {-5, 70});
    send(EventType::leftMouseDown, {10, 70});
    send(EventType::mouseExited, {-5, 70});
    send(EventType::leftMouseDragged, {-20, 70});
    send(EventType::leftMouseUp, {-20, 70});
    ASSERT_TRUE(drainTasks());
    EXPECT_EQ(exits, (std::vector<std::size_t> {1, 4}));
}

TEST_F(InputTest, APressWhoseReleaseWentElsewhereEndsWithACancel)
{
    std::vector<Seen> seen;
    RecordedWindow window(0, 0, seen);
    auto const id = window.id();
    headless::injectMouseEvent(EventType::leftMouseDown, {10, 70});
    headless::injectMouseEvent(EventType::mouseMoved, {20, 70}); // no button held: the release was lost
    headless::injectMouseEvent(EventType::leftMouseDown, {10, 70});
    headless::injectMouseEvent(EventType::leftMouseDown, {30, 70}); // pressed again without a release
    headless::injectMouseEvent(EventType::leftMouseUp, {30, 70});
    ASSERT_TRUE(drainTasks());
    std::vector<Seen> const expected {
        {PointerEventType::down, id, {10, 10}, kPrimaryButton},
        {PointerEventType::cancel, id, {20, 10}, 0},
        {PointerEventType::hover, id, {20, 10}, 0},
        {PointerEventType::down, id, {10, 10}, kPrimaryButton},
        {PointerEventType::cancel, id, {30, 10}, 0},
        {PointerEventType::down, id, {30, 10}, kPrimaryButton},
        {PointerEventType::up, id, {30, 10}, 0},
    };
    EXPECT_EQ(seen, expected);
}
