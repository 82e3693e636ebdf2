#include "runtime_testing.hpp"

#include "engine/painting/canvas.hpp"
#include "platform/appkit/application.hpp"
#include "platform/appkit/screen.hpp"
#include "platform/appkit/window.hpp"
#include "platform/x11/connection.hpp"
#include "platform/x11/session.hpp"
#include "testing/desktop_test.hpp"
#include "testing/x_peer.hpp"

#include <algorithm>
#include <dlfcn.h>

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

using namespace inkvane;
using namespace inkvane::testing;

namespace {

std::vector<std::int64_t> g_shows;
void recordShow(std::int64_t number, void*) { g_shows.push_back(number); }

// The window-control library, loaded from the bundle as the application loads it.
struct Casement {
    void* library = nullptr;
    std::int32_t (*init)() = nullptr;
    void (*setCallback)(void (*)(std::int64_t, void*)) = nullptr;
    void (*proceed)(std::int32_t, std::int32_t) = nullptr;
    std::int64_t (*viewIdOf)(std::int64_t) = nullptr;
    std::int32_t (*promote)(std::int64_t, std::int32_t) = nullptr;
    std::int32_t (*setFrame)(std::int64_t, double, double, double, double) = nullptr;
    std::int32_t (*setLevel)(std::int64_t, std::int32_t) = nullptr;
    std::int32_t (*setEffect)(std::int64_t, std::int32_t, std::uint32_t) = nullptr;

    bool load()
    {
        library = dlopen(CASEMENT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return false;
        auto bind = [&](auto& f, char const* name) {
            f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(dlsym(library, name));
            return f != nullptr;
        };
        return bind(init, "casement_init") && bind(setCallback, "casement_set_callback")
            && bind(proceed, "casement_proceed") && bind(viewIdOf, "casement_get_flutter_view_id")
            && bind(promote, "casement_promote_to_panel") && bind(setFrame, "casement_set_frame")
            && bind(setLevel, "casement_set_window_level") && bind(setEffect, "casement_set_window_effect");
    }
};

// Engine windows under the window-control library, on one 1280x1024 display.
class WindowLibraryX11 : public DesktopTest {
protected:
    void SetUp() override
    {
        startServer(1280, 1024);
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(x11::hasDisplay());
        static Casement loaded;
        static bool const ready = loaded.load() && (loaded.setCallback(recordShow), loaded.init() == 0);
        ASSERT_TRUE(ready) << dlerror();
        casement = &loaded;
        g_shows.clear();
    }
    // Answers the show the library announced last, as the application does once it has styled the window.
    std::int64_t answerShow()
    {
        EXPECT_FALSE(g_shows.empty());
        std::int64_t const n = g_shows.empty() ? -1 : g_shows.back();
        g_shows.clear();
        casement->proceed(static_cast<std::int32_t>(n), 1);
        return n;
    }

    // Lets the posted changes run and the next frame present.
    static void settle()
    {
        ASSERT_TRUE(drainTasks());
        ASSERT_TRUE(pumpFrame());
        x11::Connection::shared()->sync();
    }

    // A pixel of a window's own contents: 0xAARRGGBB of its depth-32 visual.
    std::uint32_t windowPixel(appkit::Window const& window, int x, int y)
    {
        auto const pixels
            = inkvane::testing::readPixels(peer(), static_cast<xcb_window_t>(window.windowNumber()), x, y, 1, 1);
        return pixels.depth == 32 ? pixels.words[0] : 0x12345678;
    }

    bool viewable(appkit::Window const& window)
    {
        x11::Connection::shared()->sync();
        return inkvane::testing::viewable(peer(), static_cast<xcb_window_t>(window.windowNumber()));
    }

    Size serverSize(appkit::Window const& window)
    {
        x11::Connection::shared()->sync();
        auto* g = xcb_get_geometry_reply(
            peer(), xcb_get_geometry(peer(), static_cast<xcb_window_t>(window.windowNumber())), nullptr);
        Size size = g ? Size {double(g->width), double(g->height)} : Size {};
        free(g);
        return size;
    }

    // Clicks at (x, y) of the window where the server has it.
    void clickIn(appkit::Window const& window, int x, int y)
    {
        auto const root = peerRoot();
        auto* at = xcb_translate_coordinates_reply(peer(),
            xcb_translate_coordinates(peer(), static_cast<xcb_window_t>(window.windowNumber()), root,
                static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)),
            nullptr);
        ASSERT_NE(at, nullptr);
        xcb_test_fake_input(peer(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, at->dst_x, at->dst_y, 0);
        free(at);
        xcb_test_fake_input(peer(), XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(peer(), XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(peer());
    }

    Casement* casement = nullptr;
};

} // namespace

// The panel takes the engine's view over: the engine goes on drawing into it, sizing it and sending it input, and
// hears of a close only when the panel itself closes.
TEST_P(WindowLibraryX11, APromotedEngineWindowKeepsItsViewUntilThePanelCloses)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto controller = std::make_unique<RegularWindowController>(Size {200, 120}, "Drawing Window 0", delegate);
    EngineView& view = controller->view();
    view.setOnPaint([](Canvas& c, Size s) { c.drawRect(Rect::fromLTWH(0, 0, s.width, s.height), fillOf(0xFFFF0000)); });
    std::vector<PointerEvent> pointer;
    view.setOnPointerEvent([&](PointerEvent const& e) { pointer.push_back(e); });
    std::int64_t const n = answerShow();
    ASSERT_EQ(casement->setLevel(n, 1), 0);
    settle();
    auto const first = controller->window();
    std::int64_t const level = first->level();

    ASSERT_EQ(casement->promote(n, 0), 0);
    EXPECT_TRUE(delegate->reasons.empty());
    EXPECT_TRUE(first->isClosed());
    auto panel = controller->window();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->className(), "FlutterPanel");
    EXPECT_EQ(panel->title(), "Drawing Window 0");
    EXPECT_EQ(panel->level(), level);
    EXPECT_EQ(answerShow(), n); // the panel's own show, announced under the window's number
    EXPECT_EQ(casement->viewIdOf(n), controller->viewId());

    // The view takes the panel's size (the whole display) and draws there. A window manager may still report the
    // size it gave the panel when it took it: what counts is where the view and the window end.
    settle();
    EXPECT_TRUE(pumpUntil([&] {
        return viewable(*panel) && view.size() == Size {1280, 1024} && serverSize(*panel) == Size {1280, 1024};
    }));
    settle();
    EXPECT_EQ(windowPixel(*panel, 640, 512), 0xFFFF0000u);

    ASSERT_EQ(casement->setFrame(n, 100, 100, 300, 200), 0);
    EXPECT_TRUE(pumpUntil([&] { return view.size() == Size {300, 200} && serverSize(*panel) == Size {300, 200}; }));
    settle();
    ASSERT_TRUE(panel->contents());
    EXPECT_EQ(panel->contents()->width, 300);
    EXPECT_EQ(windowPixel(*panel, 299, 199), 0xFFFF0000u);

    // Input in the panel reaches the view (the pointer's way in may hover first).
    clickIn(*panel, 30, 20);
    ASSERT_TRUE(pumpUntil([&] { return !pointer.empty() && pointer.back().type == PointerEventType::up; }));
    auto const down = std::ranges::find(pointer, PointerEventType::down, &PointerEvent::type);
    ASSERT_NE(down, pointer.end());
    EXPECT_EQ(down->position, (Offset {30, 20}));

    controller->destroy();
    EXPECT_EQ(delegate->reasons, std::vector<WindowDestroyReason> {WindowDestroyReason::application});
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(casement->viewIdOf(n), -1);
    controller.reset();
    // The panel outlives the engine's view and still answers for it.
    EXPECT_EQ(casement->viewIdOf(n), -1);
}

// Effect 0 puts back an ordinary opaque window: every pixel the engine presents is opaque, the window background
// where nothing is drawn.
TEST_P(WindowLibraryX11, EffectZeroMakesAnEngineWindowOpaqueAgain)
{
    RegularWindowController controller({100, 80}, "Tool Options");
    controller.view().setOnPaint(
        [](Canvas& c, Size) { c.drawRect(Rect::fromLTWH(40, 30, 20, 20), fillOf(0xFF00FF00)); });
    std::int64_t const n = answerShow();
    auto const& window = *controller.window();
    ASSERT_TRUE(pumpUntil([&] { return viewable(window); }));
    struct Step {
        std::int32_t effect;
        std::uint32_t corner;
    };
    // The window background, 0.196 grey, is 0x32 in each channel.
    for (auto step : {Step {1, 0x00000000u}, Step {0, 0xFF323232u}, Step {1, 0x00000000u}}) {
        SCOPED_TRACE(step.effect);
        ASSERT_EQ(casement->setEffect(n, step.effect, 0), 0);
        settle();
        EXPECT_EQ(windowPixel(window, 2, 2), step.corner);
        EXPECT_EQ(windowPixel(window, 50, 40), 0xFF00FF00u);
    }
}

INKVANE_ON_BOTH_DESKTOPS(WindowLibraryX11);
