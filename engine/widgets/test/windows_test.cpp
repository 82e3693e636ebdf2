#include "engine/widgets/windows.hpp"

#include "engine/foundation/value_notifier.hpp"
#include "engine/runtime/test/runtime_testing.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/builders.hpp"
#include "engine/widgets/focus.hpp"
#include "engine/widgets/pointer_widgets.hpp"
#include "engine/widgets/widget_view.hpp"
#include "platform/appkit/application.hpp"
#include "platform/appkit/headless.hpp"
#include "platform/appkit/window.hpp"
#include "platform/x11/session.hpp"

#include <map>
#include <vector>

#include <gtest/gtest.h>

namespace inkvane {
namespace {

// Window content that paints its colour over the whole view and records what it sees of its view.
class Content final : public StatefulWidget {
public:
    explicit Content(Color color)
        : color(color)
    {
    }
    Color color;
    std::unique_ptr<StateBase> createState() const override;
};

struct Seen {
    std::map<std::int64_t, double> ratios; // view id → device pixel ratio, at the last dependency change
    int disposed = 0;
};

Seen& seen()
{
    static Seen s;
    return s;
}

class ContentState final : public State<Content> {
public:
    void didChangeDependencies() override
    {
        auto const& view = View::of(context());
        seen().ratios[view.viewId] = view.devicePixelRatio;
    }
    void dispose() override { ++seen().disposed; }
    WidgetRef build(BuildContext&) override { return make<ColoredBox>(widget().color); }
};

std::unique_ptr<StateBase> Content::createState() const { return std::make_unique<ContentState>(); }

std::uint32_t shownPixel(appkit::Window const& window, int x, int y)
{
    auto image = window.contents();
    return image ? image->pixels[static_cast<std::size_t>(y) * image->width + x] : 0;
}

TEST(Windows, EachWindowShowsItsSubtreeInItsOwnViewAndOnlyChangedViewsPaint)
{
    x11::forceHeadless();
    auto toolbar = std::make_shared<RegularWindowController>(Size {40, 30}, "Toolbar Window");
    auto overlay = std::make_shared<RegularWindowController>(Size {60, 50}, "Drawing Window 0");
    auto dialog = std::make_shared<DialogWindowController>("Tool Options");
    auto overlayKey = std::make_shared<UniqueKey>();
    auto dialogKey = std::make_shared<UniqueKey>();
    ValueNotifier<int> windows(3);

    runWidget(make<ListenableBuilder>(std::vector<ChangeNotifier*> {&windows}, [&](BuildContext&, WidgetRef const&) {
        WidgetList views {make<RegularWindow>(toolbar, make<Content>(Color(0xFFFF0000)))};
        if (windows.value() >= 2)
            views.push_back(make<RegularWindow>(overlay, make<Content>(Color(0xFF00FF00)), overlayKey));
        if (windows.value() >= 3)
            views.push_back(make<DialogWindow>(dialog, make<Content>(Color(0xFF0000FF)), dialogKey));
        return make<ViewCollection>(views);
    }));
    ASSERT_TRUE(testing::pumpFrame());
    ASSERT_TRUE(testing::pumpFrame());

    EXPECT_EQ(seen().ratios.size(), 3u);
    EXPECT_TRUE(seen().ratios.contains(overlay->viewId()));
    EXPECT_EQ(shownPixel(*toolbar->window(), 5, 5), 0xFFFF0000u);
    EXPECT_EQ(shownPixel(*overlay->window(), 59, 49), 0xFF00FF00u);
    EXPECT_EQ(shownPixel(*dialog->window(), 5, 5), 0xFF0000FFu);

    auto const presented = toolbar->view().presentCount();
    ASSERT_TRUE(testing::pumpFrame());
    EXPECT_EQ(toolbar->view().presentCount(), presented) << "an idle frame presents nothing";

    // Windows dropped from the collection have their content disposed, but the native windows stay.
    windows.setValue(1);
    ASSERT_TRUE(testing::pumpFrame());
    EXPECT_EQ(seen().disposed, 2);
    windows.setValue(3);
    ASSERT_TRUE(testing::pumpFrame());
    EXPECT_FALSE(overlay->isDestroyed());
    EXPECT_EQ(seen().disposed, 2);
    runWidget(make<ViewCollection>(WidgetList {})); // the tree lets go of this test's notifier
}

TEST(Windows, PointerAndKeyEventsOfAWindowReachItsSubtree)
{
    x11::forceHeadless();
    auto window = std::make_shared<RegularWindowController>(Size {100, 80}, "Drawing Window 0");
    auto frame = window->window()->frame();
    frame.x = 0;
    frame.y = 0;
    window->window()->setFrame(frame);
    window->window()->makeKeyWindow();
    std::vector<std::string> hovers;
    MouseRegionOptions region;
    region.cursor = MouseCursor::none;
    region.onEnter = [&](BoxPointerEvent const&) { hovers.push_back("enter"); };
    region.onExit = [&](BoxPointerEvent const&) { hovers.push_back("exit"); };
    std::vector<Offset> presses;
    std::vector<std::string> keys;
    ListenerOptions listener;
    listener.behavior = HitTestBehavior::opaque;
    listener.onPointerDown = [&](BoxPointerEvent const& e) { presses.push_back(e.localPosition); };
    Focus::Options focus;
    focus.autofocus = true;
    focus.onKeyEvent = [&](FocusNode&, KeyEvent const& e) {
        if (e.type == KeyEventType::down)
            keys.push_back(e.character);
        return KeyEventResult::handled;
    };
    runWidget(make<ViewCollection>(WidgetList {make<RegularWindow>(
        window, make<Focus>(focus, make<MouseRegion>(region, make<Listener>(listener, SizedBox::expand()))))}));
    ASSERT_TRUE(testing::pumpFrame());
    ASSERT_TRUE(testing::pumpFrame());

    // Bottom-left screen points: (10, 70) is 10 points from the left and from the top of the window.
    appkit::headless::injectMouseEvent(appkit::EventType::mouseMoved, {10, 70});
    appkit::headless::injectMouseEvent(appkit::EventType::leftMouseDown, {10, 70});
    appkit::headless::injectMouseEvent(appkit::EventType::leftMouseUp, {10, 70});
    appkit::headless::injectKeyEvent(appkit::EventType::keyDown, 'z', "z");
    // The pointer leaves for the desktop, where no window of ours hears from it: X tells the window it left.
    appkit::Event left;
    left.type = appkit::EventType::mouseExited;
    left.window = window->window();
    left.locationInWindow = {-5, 70};
    appkit::Application::shared().sendEvent(left);
    ASSERT_TRUE(testing::drainTasks());
    EXPECT_EQ(hovers, (std::vector<std::string> {"enter", "exit"}));
    EXPECT_EQ(window->view().cursor(), SystemMouseCursor::none) << "the region's cursor is the window's";
    EXPECT_EQ(presses, (std::vector<Offset> {{10, 10}}));
    EXPECT_EQ(keys, (std::vector<std::string> {"z"}));
    runWidget(make<ViewCollection>(WidgetList {}));
}

} // namespace
} // namespace inkvane
