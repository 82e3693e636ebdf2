#include "platform/appkit/application.hpp"
#include "platform/appkit/notification_center.hpp"
#include "platform/appkit/window.hpp"
#include "platform/coregraphics/window_level.hpp"
#include "platform/dispatch/run_loop.hpp"
#include "platform/x11/connection.hpp"
#include "testing/desktop_test.hpp"
#include "testing/x_peer.hpp"
#include "testing/xvfb_server.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <xcb/shape.h>

using namespace std::chrono_literals;
using namespace inkvane::appkit;
using inkvane::PixelRect;
using inkvane::testing::Desktop;
using inkvane::testing::XPeer;

namespace {

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;

std::int64_t const kMaximumLevel = inkvane::coregraphics::windowLevelForKey(14);

// A window that keeps the input events it is sent.
class RecordingWindow final : public Window {
public:
    static std::shared_ptr<RecordingWindow> make(Rect frame, std::uint64_t styleMask)
    {
        std::shared_ptr<RecordingWindow> window(new RecordingWindow(frame, styleMask));
        attach(window);
        return window;
    }
    void sendEvent(Event const& event) override { events.push_back(event.type); }
    bool received(EventType type) const { return std::find(events.begin(), events.end(), type) != events.end(); }
    std::vector<EventType> events;

private:
    RecordingWindow(Rect frame, std::uint64_t styleMask)
        : Window(windowClass(), frame, styleMask)
    {
    }
};

// Windows styled as the program styles its own: the toolbar and the options dialogs have a title bar drawn
// transparent over a full-size content view and keep their size; the drawing overlays are borderless.
std::shared_ptr<RecordingWindow> titlebarless(Rect frame, std::int64_t level)
{
    auto w = RecordingWindow::make(frame, style::titled | style::closable | style::fullSizeContentView);
    w->setTitlebarAppearsTransparent(true);
    w->setLevel(level);
    return w;
}

std::shared_ptr<RecordingWindow> borderless(Rect frame, std::int64_t level)
{
    auto w = RecordingWindow::make(frame, style::borderless);
    w->setLevel(level);
    return w;
}

xcb_window_t idOf(Window const& w) { return static_cast<xcb_window_t>(w.windowNumber()); }

// Whether two 0xRRGGBB colours differ by at most the rounding of a blend in each channel.
bool near(std::uint32_t rgb, std::uint32_t expected)
{
    for (int shift : {0, 8, 16}) {
        if (std::abs(int((rgb >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 2)
            return false;
    }
    return true;
}

bool boundingShaped(xcb_connection_t* c, xcb_window_t window)
{
    auto* extents = xcb_shape_query_extents_reply(c, xcb_shape_query_extents(c, window), nullptr);
    bool const shaped = extents && extents->bounding_shaped;
    free(extents);
    return shaped;
}

// The rectangles of the window's input region; -1 without an answer.
int inputRectangles(xcb_connection_t* c, xcb_window_t window)
{
    auto* reply = xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, window, XCB_SHAPE_SK_INPUT), nullptr);
    int const n = reply ? xcb_shape_get_rectangles_rectangles_length(reply) : -1;
    free(reply);
    return n;
}

using inkvane::dispatch::pumpUntil;

// Runs the loop over whatever is due now: posted work and the events the server has sent so far.
void runDueWork()
{
    for (int turn = 0; turn < 3; ++turn)
        inkvane::dispatch::runOnce(0ms);
}

// The whole X side of the platform is parameterised by desktop: a bare server, where the platform keeps levels and
// focus itself, and a window manager with a compositor, which must not undo them.
class WindowX11 : public ::testing::TestWithParam<Desktop> {
protected:
    void SetUp() override
    {
        auto& server = inkvane::testing::processServer(kScreenWidth, kScreenHeight, GetParam());
        ASSERT_TRUE(server.running() && server.desktop() == GetParam()) << server.error();
        m_server = &server;
        conn = inkvane::x11::Connection::shared();
        ASSERT_NE(conn, nullptr);
        peer = std::make_unique<XPeer>();
    }
    void TearDown() override
    {
        for (auto const& w : Application::shared().windows())
            w->close();
        for (auto window : m_peerWindows)
            peer->destroy(window);
        runDueWork();
    }

    // Shows w and waits until the server shows it.
    void show(Window& w)
    {
        w.orderFront(nullptr);
        ASSERT_TRUE(pumpUntil([&] { return peer->viewable(idOf(w)); })) << w.title();
    }

    // A window of another program, opened after ours.
    xcb_window_t otherProgramsWindow(PixelRect at)
    {
        xcb_window_t const window = peer->openWindow(at, "other program");
        m_peerWindows.push_back(window);
        return window;
    }

    // Clicks at a root pixel through XTest and waits until window got the release.
    void click(int x, int y, RecordingWindow& window)
    {
        window.events.clear();
        ASSERT_EQ(m_server->run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1"), 0);
        ASSERT_TRUE(pumpUntil([&] { return window.received(EventType::leftMouseUp); })) << window.title();
        peer->sync();
    }

    // Our requests, then the peer's, have reached the server.
    void sync()
    {
        conn->sync();
        peer->sync();
    }

    std::vector<std::uint32_t> property(xcb_window_t window, char const* name) { return peer->property(window, name); }

    // The configuration notices window is sent while step runs the times asked (each time until the loop has run
    // what it set off).
    int configureNotices(xcb_window_t window, int times, std::function<void()> const& step)
    {
        return notices(window, XCB_EVENT_MASK_STRUCTURE_NOTIFY, XCB_CONFIGURE_NOTIFY, times, step);
    }
    // The same for the notices of type that window's events of mask bring.
    int notices(
        xcb_window_t window, std::uint32_t mask, std::uint8_t type, int times, std::function<void()> const& step)
    {
        xcb_change_window_attributes(peer->xcb(), window, XCB_CW_EVENT_MASK, &mask);
        peer->sync();
        for (int i = 0; i < times; ++i) {
            step();
            sync();
            runDueWork();
        }
        sync();
        int notices = 0;
        while (auto* e = xcb_poll_for_event(peer->xcb())) {
            notices += (e->response_type & 0x7f) == type;
            free(e);
        }
        return notices;
    }

    inkvane::testing::XvfbServer& server() { return *m_server; }

    inkvane::x11::Connection* conn = nullptr;
    std::unique_ptr<XPeer> peer;

private:
    inkvane::testing::XvfbServer* m_server = nullptr;
    std::vector<xcb_window_t> m_peerWindows;
};

INSTANTIATE_TEST_SUITE_P(
    Desktops, WindowX11, ::testing::Values(Desktop::bare, Desktop::managed), inkvane::testing::desktopParamName);

// The bare server, where a test starts and stops a compositing manager of its own.
class CompositorX11 : public WindowX11 {
protected:
    void TearDown() override
    {
        WindowX11::TearDown();
        EXPECT_TRUE(server().setCompositor(false)) << server().error();
    }
};

INSTANTIATE_TEST_SUITE_P(Desktops, CompositorX11, ::testing::Values(Desktop::bare), inkvane::testing::desktopParamName);

} // namespace

TEST_P(WindowX11, ModelPropertiesAreProjected)
{
    auto w = Window::create({10, 10, 40, 30}, style::titled);
    auto id = idOf(*w);
    w->setTitle("Tool Options \xE2\x9C\x93");
    w->setCollectionBehavior(collection::ignoresCycle);
    w->setLevel(3);
    sync();
    std::string title;
    auto* r = xcb_get_property_reply(peer->xcb(),
        xcb_get_property(peer->xcb(), 0, id, peer->atom("_NET_WM_NAME"), XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
    if (r)
        title.assign(static_cast<char const*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
    free(r);
    EXPECT_EQ(title, "Tool Options \xE2\x9C\x93");
    EXPECT_EQ(property(id, "_MOTIF_WM_HINTS")[2], 1u);
    for (auto const* name : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
        EXPECT_TRUE(peer->hasState(id, name)) << name;
    EXPECT_EQ(property(id, "_INKVANE_WINDOW_LEVEL"), (std::vector<std::uint32_t> {3}));

    w->setStyleMask(style::borderless);
    w->setIgnoresMouseEvents(true);
    sync();
    EXPECT_EQ(property(id, "_MOTIF_WM_HINTS")[2], 0u);
    EXPECT_EQ(inputRectangles(peer->xcb(), id), 0);
    w->setIgnoresMouseEvents(false);
    sync();
    EXPECT_EQ(inputRectangles(peer->xcb(), id), 1);

    // A title bar drawn transparent over a full-size content view is no title bar at all.
    auto bar = titlebarless({10, 10, 40, 30}, 0);
    sync();
    EXPECT_EQ(property(idOf(*bar), "_MOTIF_WM_HINTS")[2], 0u);
}

TEST_P(WindowX11, PresentedPixelsReachTheArgbWindow)
{
    ASSERT_NE(conn->argbVisual(), 0u);

    auto w = Window::create({10, 10, 40, 30}, style::borderless);
    auto id = idOf(*w);
    show(*w);
    std::vector<std::uint32_t> pixels(40 * 30, 0x80800000u); // half-transparent red, premultiplied
    pixels[0] = 0xFF00FF00u;
    w->present(pixels.data(), 40, 30, 40 * 4);
    sync();
    auto* image = xcb_get_image_reply(
        peer->xcb(), xcb_get_image(peer->xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, id, 0, 0, 40, 30, ~0u), nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->depth, 32);
    auto const* got = reinterpret_cast<std::uint32_t const*>(xcb_get_image_data(image));
    EXPECT_EQ(got[0], 0xFF00FF00u);
    EXPECT_EQ(got[40 * 30 - 1], 0x80800000u);
    free(image);
    EXPECT_EQ(w->contents()->pixels[1], 0x80800000u);

    // A damaged region: only it is taken from the new pixels, in the kept image and on the server.
    auto held = w->contents(); // a reader's snapshot stays as it was
    std::vector<std::uint32_t> next(40 * 30, 0xFF0000FFu);
    w->present(next.data(), 40, 30, 40 * 4, inkvane::PixelRect::fromXYWH(5, 6, 2, 3));
    sync();
    auto pixelAt = [&](int x, int y) {
        auto* reply = xcb_get_image_reply(
            peer->xcb(), xcb_get_image(peer->xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, id, x, y, 1, 1, ~0u), nullptr);
        std::uint32_t value = reply ? *reinterpret_cast<std::uint32_t const*>(xcb_get_image_data(reply)) : 0;
        free(reply);
        return value;
    };
    for (auto [x, y, inside] : {std::tuple {5, 6, true}, {6, 8, true}, {7, 6, false}, {5, 9, false}, {4, 6, false}}) {
        std::uint32_t expected = inside ? 0xFF0000FFu : 0x80800000u;
        EXPECT_EQ(pixelAt(x, y), expected) << x << "," << y;
        EXPECT_EQ(w->contents()->pixels[y * 40 + x], expected) << x << "," << y;
    }
    EXPECT_EQ(held->pixels[6 * 40 + 5], 0x80800000u);

    // Unmapped and mapped again, the window repaints its kept contents on exposure.
    w->orderOut();
    w->orderFront(nullptr);
    EXPECT_TRUE(pumpUntil([&] { return peer->viewable(id) && pixelAt(0, 0) == 0xFF00FF00u; }));
}

// A transparent window (an overlay) shows only what it draws, and the desktop everywhere else: where no compositing
// manager blends it, it is cut to its pixels, following every present; translucent pixels then show as they are,
// opaque. The root's pixels are what the user sees.
TEST_P(WindowX11, TransparentWindowsShowTheDesktopAroundTheirPixels)
{
    otherProgramsWindow(PixelRect::fromXYWH(50, 50, 400, 300)); // white, also under a window manager's title bar
    auto w = borderless({100, kScreenHeight - 100 - 150, 200, 150}, kMaximumLevel + 1);
    w->setOpaque(false);
    show(*w);
    std::vector<std::uint32_t> pixels(200 * 150, 0);
    auto fill = [&](int x, int y, std::uint32_t argb) {
        for (int row = y; row < y + 20; ++row)
            std::fill_n(&pixels[row * 200 + x], 20, argb);
    };
    fill(10, 10, 0xFFFF0000u);
    fill(50, 10, 0x80800000u); // half-transparent red, premultiplied
    w->present(pixels.data(), 200, 150, 200 * 4);
    bool const bare = GetParam() == Desktop::bare;
    auto shows = [&](int x, int y, std::uint32_t rgb) { return near(peer->pixel(100 + x, 100 + y), rgb); };
    EXPECT_TRUE(pumpUntil([&] {
        return shows(15, 15, 0xFF0000) && shows(100, 100, 0xFFFFFF) && shows(5, 5, 0xFFFFFF);
    })) << std::hex
        << peer->pixel(115, 115) << " " << peer->pixel(200, 200);
    EXPECT_TRUE(pumpUntil([&] { return shows(55, 15, bare ? 0x800000 : 0xFF7F7F); }))
        << std::hex << peer->pixel(155, 115);

    // A damaged present moves the opaque square down: the desktop comes back where it was.
    fill(10, 10, 0);
    fill(10, 60, 0xFFFF0000u);
    w->present(pixels.data(), 200, 150, 200 * 4, inkvane::PixelRect::fromXYWH(10, 10, 20, 70));
    EXPECT_TRUE(pumpUntil([&] { return shows(15, 15, 0xFFFFFF) && shows(15, 65, 0xFF0000); }))
        << std::hex << peer->pixel(115, 115) << " " << peer->pixel(115, 165);
    EXPECT_TRUE(shows(55, 15, bare ? 0x800000 : 0xFF7F7F));

    // Where a compositing manager blends the window, it is not cut.
    EXPECT_EQ(boundingShaped(peer->xcb(), idOf(*w)), bare);

    // It takes clicks everywhere, not only on its pixels, until it lets them through everywhere.
    click(100 + 100, 100 + 100, *w);
    w->setIgnoresMouseEvents(true);
    sync();
    EXPECT_EQ(inputRectangles(peer->xcb(), idOf(*w)), 0);
}

// A compositing manager that starts takes over the blending of a transparent window, which is then no longer cut to
// its pixels; once it stops, the window is cut again, without being shown anew, and the desktop shows around it.
TEST_P(CompositorX11, ATransparentWindowFollowsACompositingManagerThatComesAndGoes)
{
    otherProgramsWindow(PixelRect::fromXYWH(50, 50, 400, 300)); // white, also under a window manager's title bar
    auto w = borderless({100, kScreenHeight - 100 - 150, 200, 150}, kMaximumLevel + 1);
    w->setOpaque(false);
    w->setIgnoresMouseEvents(true);
    show(*w);
    std::vector<std::uint32_t> pixels(200 * 150, 0);
    for (int row = 10; row < 30; ++row)
        std::fill_n(&pixels[row * 200 + 10], 20, 0x80800000u);
    w->present(pixels.data(), 200, 150, 200 * 4);
    auto shows = [&](int x, int y, std::uint32_t rgb) { return near(peer->pixel(100 + x, 100 + y), rgb); };
    ASSERT_TRUE(pumpUntil([&] { return boundingShaped(peer->xcb(), idOf(*w)) && shows(15, 15, 0x800000); }));

    for (bool const composited : {true, false}) {
        ASSERT_TRUE(server().setCompositor(composited)) << server().error();
        EXPECT_TRUE(pumpUntil([&] {
            return boundingShaped(peer->xcb(), idOf(*w)) != composited
                && shows(15, 15, composited ? 0xFF7F7F : 0x800000) && shows(100, 100, 0xFFFFFF);
        })) << (composited ? "with" : "without")
            << " a compositor: " << std::hex << peer->pixel(115, 115) << " " << peer->pixel(200, 200);
    }
}

// The program's levels stand above every other window, in order, whatever the user clicks and whatever another
// program maps or raises later: toolbar over dialog over overlay over everything else.
TEST_P(WindowX11, LevelsHoldOverClicksAndOverWindowsOtherProgramsMapLater)
{
    auto overlay = borderless({0, 0, kScreenWidth, kScreenHeight}, kMaximumLevel + 1);
    auto dialog = titlebarless({100, 100, 200, 150}, kMaximumLevel + 2);
    auto toolbar = titlebarless({300, 450, 200, 40}, kMaximumLevel + 3);
    for (auto const& w : {overlay, dialog, toolbar})
        show(*w);
    auto inOrder = [&](xcb_window_t other) {
        return peer->isBelow(other, idOf(*overlay)) && peer->isBelow(idOf(*overlay), idOf(*dialog))
            && peer->isBelow(idOf(*dialog), idOf(*toolbar));
    };

    xcb_window_t const later = otherProgramsWindow(PixelRect::fromXYWH(0, 0, 500, 500));
    EXPECT_TRUE(pumpUntil([&] { return inOrder(later); })) << "a window mapped later covers ours";

    // A click on the overlay (it takes clicks while a drawing tool is chosen) raises nothing above the toolbar.
    click(700, 300, *overlay);
    EXPECT_TRUE(pumpUntil([&] { return inOrder(later); })) << "the click raised the overlay";
    // Nor does the other program raising its window.
    peer->raise(later);
    EXPECT_TRUE(pumpUntil([&] { return inOrder(later); })) << "a raised window stays above ours";
}

// Windows without a title bar get no window-manager decorations and the exact frame they ask for, also when they
// change size after they are shown; a decorated window's size changes are honoured too.
TEST_P(WindowX11, FramesAndSizesHoldAsAskedWithoutDecorations)
{
    auto bar = titlebarless({100, 400, 300, 40}, kMaximumLevel + 3);
    show(*bar);
    auto const id = idOf(*bar);
    auto const extents = property(id, "_NET_FRAME_EXTENTS");
    EXPECT_TRUE(extents.empty() || extents == (std::vector<std::uint32_t> {0, 0, 0, 0}));
    EXPECT_EQ(peer->geometry(id), PixelRect::fromXYWH(100, kScreenHeight - 440, 300, 40));

    // Restacked right before it grows, the window must not take the restack's notice, which still carries the old
    // size, for the answer to its request.
    int resizes = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(
        notification::windowDidResize, bar.get(), [&](Notification const&) { ++resizes; });
    peer->raise(otherProgramsWindow(PixelRect::fromXYWH(0, 0, 50, 50)));
    bar->orderFront(nullptr);
    bar->setFrame({100, 200, 400, 300});
    PixelRect const grown = PixelRect::fromXYWH(100, kScreenHeight - 500, 400, 300);
    EXPECT_TRUE(pumpUntil([&] { return peer->geometry(id) == grown; })) << peer->geometry(id).width();
    sync();
    runDueWork();
    EXPECT_EQ(bar->frame(), (Rect {100, 200, 400, 300}));
    EXPECT_EQ(resizes, 1);
    NotificationCenter::defaultCenter().removeObserver(token);

    auto decorated = Window::create({50, 300, 200, 100}, style::titled | style::closable);
    show(*decorated);
    decorated->setFrame({50, 300, 320, 250});
    EXPECT_TRUE(pumpUntil([&] {
        auto const g = peer->geometry(idOf(*decorated));
        return g.width() == 320 && g.height() == 250;
    })) << "the window manager kept the old size";
    EXPECT_EQ(decorated->frame().size(), (Size {320, 250}));
}

// What another program does to a window reaches the model: the engine then draws at the size the window has.
TEST_P(WindowX11, FramesOtherProgramsSetReachTheModel)
{
    auto w = titlebarless({10, 10, 100, 80}, kMaximumLevel + 2);
    show(*w);
    int resizes = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(
        notification::windowDidResize, w.get(), [&](Notification const&) { ++resizes; });
    peer->configure(idOf(*w), PixelRect::fromXYWH(30, 40, 250, 120));
    Rect const expected {30, kScreenHeight - 40 - 120, 250, 120};
    EXPECT_TRUE(pumpUntil([&] { return w->frame() == expected; })) << w->frame().width << "x" << w->frame().height;
    EXPECT_EQ(resizes, 1);
    NotificationCenter::defaultCenter().removeObserver(token);
}

// A notice the server sent before it had the program's request is no answer to it: the window does not jump back to
// where another program (or a window manager still placing it) had put it, on its way to the place asked for.
TEST_P(WindowX11, ANoticeSentBeforeAMoveIsNotTakenForItsAnswer)
{
    auto w = titlebarless({10, 10, 100, 80}, kMaximumLevel + 2);
    show(*w);
    sync();
    runDueWork();
    // Another program's move, whose notice is still unread when the program asks for a place of its own.
    peer->configure(idOf(*w), PixelRect::fromXYWH(30, 40, 100, 80));
    peer->sync();
    Rect const asked {60, kScreenHeight - 70 - 80, 100, 80};
    w->setFrame(asked);
    std::vector<Rect> moves;
    auto token = NotificationCenter::defaultCenter().addObserver(
        notification::windowDidMove, w.get(), [&](Notification const&) { moves.push_back(w->frame()); });
    EXPECT_TRUE(pumpUntil([&] { return peer->geometry(idOf(*w)) == PixelRect::fromXYWH(60, 70, 100, 80); }));
    sync();
    runDueWork();
    EXPECT_EQ(w->frame(), asked);
    EXPECT_TRUE(moves.empty()) << "went to " << moves.front().x << "," << moves.front().y;
    NotificationCenter::defaultCenter().removeObserver(token);
}

// A frame asked for again is not asked for again: a window manager's answer to a move never starts another one.
TEST_P(WindowX11, AFrameAskedForTwiceIsRequestedOnce)
{
    auto w = titlebarless({10, 10, 100, 80}, kMaximumLevel + 2);
    show(*w);
    sync();
    EXPECT_EQ(configureNotices(idOf(*w), 5, [&] { w->setFrame({60, 70, 100, 80}); }), 1);
}

// An opacity set again is not written again: a compositing manager repaints all of a window (a display, for an
// overlay) at each change of the property, also to the same value, and a show sets it several times.
TEST_P(WindowX11, AnOpacitySetAgainIsWrittenOnce)
{
    auto w = borderless({10, 10, 100, 80}, kMaximumLevel + 1);
    show(*w);
    sync();
    for (double const alpha : {0.0, 0.5, 1.0}) {
        SCOPED_TRACE(alpha);
        EXPECT_EQ(
            notices(idOf(*w), XCB_EVENT_MASK_PROPERTY_CHANGE, XCB_PROPERTY_NOTIFY, 4, [&] { w->setAlphaValue(alpha); }),
            1);
    }
    EXPECT_TRUE(property(idOf(*w), "_NET_WM_WINDOW_OPACITY").empty()) << "fully opaque: no property";
}

// Ordering a window front where it already stands moves nothing, and no window is told of a restack: a compositing
// manager paints all of a window again at each such notice, the whole screen for an overlay.
TEST_P(WindowX11, WindowsOrderedFrontWhereTheyStandAreNotRestacked)
{
    auto overlay = borderless({0, 0, kScreenWidth, kScreenHeight}, kMaximumLevel + 1);
    auto toolbar = titlebarless({300, 450, 200, 40}, kMaximumLevel + 3);
    for (auto const& w : {overlay, toolbar})
        show(*w);
    ASSERT_TRUE(pumpUntil([&] { return peer->isBelow(idOf(*overlay), idOf(*toolbar)); }));
    sync();
    runDueWork();
    EXPECT_EQ(configureNotices(idOf(*overlay), 3, [&] { overlay->makeKeyAndOrderFront(nullptr); }), 0);

    // Under another program's window, the overlay is still brought back over it.
    xcb_window_t const other = otherProgramsWindow(PixelRect::fromXYWH(0, 0, 300, 300));
    peer->raise(other);
    overlay->makeKeyAndOrderFront(nullptr);
    EXPECT_TRUE(pumpUntil(
        [&] { return peer->isBelow(other, idOf(*overlay)) && peer->isBelow(idOf(*overlay), idOf(*toolbar)); }));
}

// A window manager that answers a move with a place of its own (openbox keeps a window partly on screen) is not
// asked for that move again when the program repeats it, as a dialog following the toolbar does on every frame.
TEST_P(WindowX11, AMoveTheWindowManagerAnswersOtherwiseIsNotAskedForAgain)
{
    auto w = Window::create({50, 300, 200, 100}, style::titled | style::closable);
    show(*w);
    auto const id = idOf(*w);
    std::uint32_t const mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(peer->xcb(), id, XCB_CW_EVENT_MASK, &mask);
    peer->sync();
    auto notices = [&] {
        int n = 0;
        while (auto* e = xcb_poll_for_event(peer->xcb())) {
            n += (e->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY;
            free(e);
        }
        return n;
    };
    Rect const far {-3000, kScreenHeight + 3000 - 100, 200, 100}; // root pixels (-3000, -3000)
    w->setFrame(far);
    ASSERT_TRUE(pumpUntil([&] {
        auto const g = peer->geometry(id);
        return peer->managed() ? !(w->frame() == far) : g.x() == -3000 && g.y() == -3000;
    }));
    sync();
    runDueWork();
    notices();
    for (int frame = 0; frame < 5; ++frame) {
        w->setFrame(far);
        sync();
        runDueWork();
    }
    sync();
    EXPECT_EQ(notices(), 0) << "the move was asked for again";
    EXPECT_EQ(w->frame(), far);
}

// Showing windows, making them key and clicking borderless ones leaves the keyboard with the program the user types
// in; a keyboard request takes it and gives it back, and a titled window takes it when clicked.
TEST_P(WindowX11, TheKeyboardStaysWithTheProgramTheUserTypesIn)
{
    xcb_window_t const typing = otherProgramsWindow(PixelRect::fromXYWH(0, 0, 300, 300));
    ASSERT_TRUE(peer->focus(typing));
    auto overlay = borderless({0, 0, kScreenWidth, kScreenHeight}, kMaximumLevel + 1);
    overlay->setIgnoresMouseEvents(true);
    auto toolbar = titlebarless({400, 100, 200, 40}, kMaximumLevel + 3);
    for (auto const& w : {overlay, toolbar}) {
        w->makeKeyAndOrderFront(nullptr);
        ASSERT_TRUE(pumpUntil([&] { return peer->viewable(idOf(*w)); }));
    }
    overlay->makeKeyAndOrderFront(nullptr);
    sync();
    runDueWork();
    EXPECT_EQ(peer->inputFocus(), typing);
    if (peer->managed()) {
        EXPECT_EQ(peer->activeWindow(), typing);
    }

    // The overlay takes a click (a drawing tool is chosen), and still not the keyboard.
    overlay->setIgnoresMouseEvents(false);
    click(700, 500, *overlay);
    EXPECT_EQ(peer->inputFocus(), typing);

    // A keyboard request (the user types into a text box on the overlay) takes it, and gives it back afterwards.
    overlay->setTakesKeyboard(true);
    EXPECT_TRUE(pumpUntil([&] { return peer->inputFocus() == idOf(*overlay); }));
    overlay->setTakesKeyboard(false);
    EXPECT_TRUE(pumpUntil(
        [&] { return peer->inputFocus() == typing && (!peer->managed() || peer->activeWindow() == typing); }));

    // The toolbar takes it when clicked.
    click(450, kScreenHeight - 120, *toolbar);
    EXPECT_TRUE(pumpUntil([&] { return peer->inputFocus() == idOf(*toolbar); }));
}

// A window closed by the window manager, or destroyed by another program, goes through the close path: observers
// hear that it will close, a line says which window closed and why, and no X error follows.
TEST_P(WindowX11, WindowsClosedOrDestroyedFromOutsideGoThroughTheClosePath)
{
    struct Case {
        char const* title;
        bool destroy;
        char const* line;
    };
    for (auto const& c : {Case {"Tool Options", false, "Window \"Tool Options\" was closed by the window manager"},
             Case {"Drawing Window 0", true, "Window \"Drawing Window 0\" was destroyed by another program"}}) {
        auto w = titlebarless({10, 10, 40, 30}, kMaximumLevel + 1);
        w->setTitle(c.title);
        show(*w);
        auto const id = idOf(*w);
        bool willClose = false;
        auto token = NotificationCenter::defaultCenter().addObserver(
            notification::windowWillClose, w.get(), [&](Notification const&) { willClose = true; });
        std::vector<int> errors; // X errors about the window's id
        auto handler = conn->addEventHandler([&](xcb_generic_event_t const& event) {
            auto const& error = reinterpret_cast<xcb_generic_error_t const&>(event);
            if (event.response_type == 0 && error.resource_id == id)
                errors.push_back(error.error_code);
        });

        ::testing::internal::CaptureStderr();
        if (c.destroy)
            peer->destroy(id);
        else
            peer->sendDeleteWindow(id);
        bool const closed = pumpUntil([&] { return willClose; });
        conn->sync();
        conn->dispatchPending();
        std::string const err = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(closed) << c.title;
        EXPECT_TRUE(w->isClosed()) << c.title;
        EXPECT_FALSE(w->isVisible()) << c.title;
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
        EXPECT_TRUE(errors.empty()) << c.title << ": first error code " << errors.front();
        conn->removeEventHandler(handler);
        NotificationCenter::defaultCenter().removeObserver(token);
    }
}
