#include "engine/runtime/window_controller.hpp"

#include "runtime_testing.hpp"

#include "engine/painting/canvas.hpp"
#include "platform/appkit/application.hpp"
#include "platform/appkit/screen.hpp"
#include "platform/appkit/window.hpp"
#include "platform/x11/session.hpp"

#include <any>

#include <gtest/gtest.h>

using namespace inkvane;
using namespace inkvane::testing;

class WindowControllerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { x11::forceHeadless(); }
};

TEST_F(WindowControllerTest, EngineWindowsAreRecognisableAndNumberTheirViewsInCreationOrder)
{
    RegularWindowController first({32, 32}, "Toolbar Window");
    auto second = std::make_unique<RegularWindowController>(Size {300, 200}, "Drawing Window 0");
    DialogWindowController dialog("Tool Options");

    EXPECT_EQ(first.viewId() + 1, second->viewId());
    EXPECT_EQ(second->viewId() + 1, dialog.viewId());
    EXPECT_EQ(dialog.kind(), WindowController::Kind::dialog);
    EXPECT_EQ(first.kind(), WindowController::Kind::regular);
    EXPECT_EQ(dialog.view().size(), DialogWindowController::kDefaultSize);
    std::int64_t const gone = second->viewId();
    second.reset(); // a destroyed window's number is never given again
    RegularWindowController third({10, 10}, "Third");
    EXPECT_EQ(third.viewId(), dialog.viewId() + 1);
    EXPECT_EQ(EngineView::byId(gone), nullptr);

    auto window = first.window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->className(), "FlutterWindow");
    EXPECT_EQ(window->title(), "Toolbar Window");
    EXPECT_EQ(first.title(), "Toolbar Window");
    // Creating the controller asked for the show at once.
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ((Size {window->frame().width, window->frame().height}), (Size {32, 32}));
    auto controller = window->contentViewController();
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->className(), "FlutterViewController");
    EXPECT_EQ(controller->valueForKey("attached"), runtime::Value(true));
    EXPECT_EQ(controller->valueForKey("viewIdentifier"), runtime::Value(first.viewId()));
    EXPECT_EQ(controller->valueForKey("other"), std::nullopt);

    first.destroy();
    EXPECT_EQ(controller->valueForKey("attached"), runtime::Value(false));
    EXPECT_FALSE(first.view().isAttached());
    EXPECT_TRUE(window->isClosed());
}

TEST_F(WindowControllerTest, TheDelegateHearsOnceWhoDestroyedTheWindow)
{
    auto byApp = std::make_shared<RecordingDelegate>();
    auto byUser = std::make_shared<RecordingDelegate>();
    RegularWindowController app({50, 50}, "App", byApp);
    DialogWindowController user("User", byUser);

    app.destroy();
    app.destroy();
    user.window()->close(); // what the window manager's close button does
    EXPECT_TRUE(app.isDestroyed());
    EXPECT_TRUE(user.isDestroyed());
    EXPECT_EQ(user.window(), nullptr);
    EXPECT_EQ(byApp->reasons, std::vector<WindowDestroyReason> {WindowDestroyReason::application});
    EXPECT_EQ(byUser->reasons, std::vector<WindowDestroyReason> {WindowDestroyReason::user});
    for (auto const& w : appkit::Application::shared().windows())
        EXPECT_NE(w->title(), "App");
}

TEST_F(WindowControllerTest, AResizedWindowResizesItsViewAndTellsTheMetricsObserver)
{
    appkit::Screen::setHeadlessScreens({{PixelRect::fromXYWH(0, 0, 1920, 1080), std::nullopt}}, 2.0);
    RegularWindowController controller({100, 50}, "Scaled");
    EngineView& view = controller.view();
    EXPECT_EQ(view.devicePixelRatio(), 2.0);
    EXPECT_EQ(view.pixelWidth(), 200);
    EXPECT_EQ(view.pixelHeight(), 100);
    int changes = 0;
    view.setOnMetricsChanged([&] { ++changes; });
    auto frame = controller.window()->frame();
    frame.width = 120;
    controller.window()->setFrame(frame);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(view.size(), (Size {120, 50}));
    EXPECT_TRUE(view.needsPaint());
    Size painted;
    view.setOnPaint([&](Canvas&, Size size) { painted = size; });
    ASSERT_TRUE(pumpFrame());
    EXPECT_EQ(painted, (Size {120, 50}));
    ASSERT_TRUE(controller.window()->contents());
    EXPECT_EQ(controller.window()->contents()->width, 240);
    appkit::Screen::setHeadlessScreens({{PixelRect::fromXYWH(0, 0, 1920, 1080), std::nullopt}}, 1.0);
}
