#include "logic/main.hpp"

#include "engine/foundation/event_loop.hpp"
#include "engine/runtime/dynamic_library.hpp"
#include "logic/services/hotkey_service.hpp"
#include "logic/window_v2/services/casement_service.hpp"
#include "logic/window_v2/services/dialog_positioning_service.hpp"
#include "logic/window_v2/services/test/test_support.hpp"
#include "logic/window_v2/services/test/x11_pictures.hpp"
#include "logic/window_v2/services/window_v2_state.hpp"
#include "packages/casement/lib/casement.hpp"
#include "platform/appkit/screen.hpp"
#include "platform/appkit/window.hpp"
#include "platform/x11/keymap_watch.hpp"
#include "testing/desktop_test.hpp"
#include "testing/x_peer.hpp"
#include "testing/temporary_folder.hpp"
#include "testing/xtest_client.hpp"
#include "testing/xvfb_server.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace inkvane {
namespace {

using namespace std::chrono_literals;
using inkvane::testing::Desktop;
using inkvane::testing::XPeer;

// The whole application in this process (its entry point, every window and the bundle's native libraries) on a
// private X server, of 1440 x 900 unless a test's monitors say otherwise, bare or with a window manager and
// compositor; input comes from another client through XTest. Each test runs in a process of its own.
class AppX11 : public ::testing::TestWithParam<Desktop> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start(1440, 900, GetParam())) << server.error();
        startApp();
    }

    void startApp()
    {
        setExecutableDirectory(INKVANE_TEST_BIN_DIR);
        inkvane::main();
        // Shown: the toolbar measured and opaque, every overlay window faded in.
        ASSERT_TRUE(pumpUntil(
            [] {
                auto const toolbar = windowOf(registry().windows().front());
                bool const overlaysShown = std::ranges::all_of(registry().windows(), [](KeyedWindow const& w) {
                    return !w.displayIndex || (windowOf(w) && windowOf(w)->alphaValue() == 1.0);
                });
                return toolbar && toolbar->alphaValue() == 1.0 && overlaysShown
                    && DialogPositioningService::instance().getToolButtonOffset(Tools::draw);
            },
            20s));
        peer = std::make_unique<inkvane::testing::PeerClient>();
        // A window manager may still be placing the toolbar: clicks go where it rests.
        auto const toolbar = windowOf(registry().windows().front());
        for (auto before = toolbar->frame();; before = toolbar->frame()) {
            wait(300ms);
            if (toolbar->frame() == before)
                break;
        }
    }

    static WindowManager& registry() { return *CasementService::instance().windowManager; }
    static WindowV2State& state() { return WindowV2State::instance(); }
    static std::shared_ptr<appkit::Window> windowOf(KeyedWindow const& entry)
    {
        return entry.controller ? entry.controller->window() : nullptr;
    }
    static std::vector<KeyedWindow> dialogs()
    {
        std::vector<KeyedWindow> found;
        for (auto const& w : registry().windows())
            if (w.dialogType)
                found.push_back(w);
        return found;
    }
    // A window's frame on the screen, top-left points (the screen's scale is 1).
    static auto screenFrame(appkit::Window const& window)
    {
        return appkit::DisplaySpace::current().toPixels(window.frame());
    }
    // The dropdown part of a tool's toolbar button: right of its 28-point main part and the separator.
    void tapDropdown(Tools tool)
    {
        auto const toolbar = screenFrame(*windowOf(registry().windows().front()));
        Offset const button = *DialogPositioningService::instance().getToolButtonOffset(tool);
        peer->click(int(toolbar.x + button.dx + 38), int(toolbar.y + button.dy + 16));
    }
    // A pixel of the overlay window of a display, as the X server holds it (0xAARRGGBB).
    static std::uint32_t overlayPixel(int displayIndex, int x, int y)
    {
        for (auto const& w : registry().windows()) {
            if (w.displayIndex == displayIndex && windowOf(w))
                return windowPixel(xcb_window_t(windowOf(w)->windowNumber()), x, y);
        }
        return 0;
    }
    static std::uint32_t windowPixel(xcb_window_t window, int x, int y)
    {
        XPeer peer;
        auto const pixels = testing::readPixels(peer.xcb(), window, x, y, 1, 1);
        return pixels.words.empty() ? 0 : pixels.words[0];
    }

    // Whether the X server shows window (mapped, with its parents).
    static bool viewable(appkit::Window const& window)
    {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        auto* attributes = xcb_get_window_attributes_reply(
            c, xcb_get_window_attributes(c, xcb_window_t(window.windowNumber())), nullptr);
        bool const shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        xcb_disconnect(c);
        return shown;
    }
    // After a screenshot hotkey: the selection is active and the overlay window shown again (after a capture),
    // opaque and taking clicks.
    static bool selectionShown(appkit::Window const& overlay)
    {
        return pumpUntil(
            [&] {
                return state().isScreenshotActive.value() && overlay.isVisible() && overlay.alphaValue() == 1.0
                    && !overlay.ignoresMouseEvents() && viewable(overlay);
            },
            20s);
    }
    // Drags a region of 500 x 100 from (150, 150).
    void dragRegion()
    {
        peer->movePointer(150, 150);
        peer->pressButton();
        peer->movePointer(400, 220);
        peer->movePointer(650, 250);
        peer->releaseButton();
    }
    static void wait(std::chrono::milliseconds time)
    {
        bool done = false;
        Timer::run(time, [&] { done = true; });
        pumpUntil([&] { return done; });
    }

    inkvane::testing::XvfbServer server;
    inkvane::testing::TemporaryHome home;
    std::unique_ptr<inkvane::testing::PeerClient> peer;
};

// Hotkeys pressed in quick succession, as a user repeats or changes their mind: every overlay window ends opaque
// (each press hid it for a moment), the screenshots are saved, and the windows let clicks through again with the
// cursor tool.
TEST_P(AppX11, HotkeysInQuickSuccessionLeaveVisibleClickThroughOverlays)
{
    auto const overlay = [] {
        for (auto const& w : registry().windows())
            if (w.displayIndex)
                return windowOf(w);
        return std::shared_ptr<appkit::Window> {};
    }();
    ASSERT_TRUE(overlay);
    struct Case {
        std::vector<int> digits;
        std::size_t files;
    };
    std::size_t files = 0;
    std::filesystem::path const folder = std::filesystem::path(home.path()) / "Pictures" / "Inkvane";
    auto const saved = [&] {
        std::size_t count = 0;
        if (std::filesystem::exists(folder))
            for (auto const& entry : std::filesystem::directory_iterator(folder))
                count += !entry.path().filename().string().starts_with(".");
        return count;
    };
    for (Case const& c : {Case {{1, 1, 1}, 3}, Case {{2, 4}, 1}, Case {{5, 1}, 1}}) {
        SCOPED_TRACE(c.digits.front() * 10 + c.digits.back());
        for (int digit : c.digits)
            peer->pressHotkey(digit);
        files += c.files;
        EXPECT_TRUE(pumpUntil([&] { return saved() == files; }, 20s));
        wait(200ms); // past every restore of the opacity
        EXPECT_EQ(overlay->alphaValue(), 1.0);
        EXPECT_TRUE(overlay->ignoresMouseEvents());
        EXPECT_EQ(state().selectedTool.value(), Tools::cursor);
        EXPECT_FALSE(state().isScreenshotActive.value());
    }
}

// Pressing the toolbar's background drags it: it follows the pointer until the button is released.
TEST_P(AppX11, TheToolbarIsDraggedByItsBackground)
{
    auto const toolbar = windowOf(registry().windows().front());
    auto const before = screenFrame(*toolbar);
    // The 8-point padding around the buttons is background.
    int const x = int(before.x) + 3, y = int(before.y) + 3;
    peer->movePointer(x, y);
    peer->pressButton();
    wait(100ms); // the drag starts once the press has reached the toolbar
    for (int step = 1; step <= 5; ++step) {
        peer->movePointer(x + step * 20, y + step * 10);
        wait(20ms);
    }
    peer->releaseButton();
    EXPECT_TRUE(pumpUntil([&] {
        auto const after = screenFrame(*toolbar);
        return after.x == before.x + 100 && after.y == before.y + 50;
    }));
    // Released: the pointer moves on alone.
    peer->movePointer(x + 300, y + 200);
    wait(100ms);
    EXPECT_EQ(screenFrame(*toolbar).x, before.x + 100);
}

// Another program that hides the toolbar (xdotool windowunmap, a panel's "hide" menu) does not take it from the user:
// it is shown again at once.
TEST_P(AppX11, TheToolbarUnmappedByAnotherProgramComesBack)
{
    auto const toolbar = windowOf(registry().windows().front());
    ASSERT_TRUE(viewable(*toolbar));
    ASSERT_EQ(server.run("xdotool windowunmap " + std::to_string(toolbar->windowNumber())), 0);
    EXPECT_TRUE(pumpUntil([&] { return viewable(*toolbar); }));
    EXPECT_TRUE(toolbar->isVisible());
}

// Whether every channel of colour lies between those of a and b (an anti-aliased edge between them).
bool isBlendOf(std::uint32_t colour, std::uint32_t a, std::uint32_t b)
{
    for (int shift : {0, 8, 16}) {
        int const c = int(colour >> shift & 0xFF), x = int(a >> shift & 0xFF), y = int(b >> shift & 0xFF);
        if (c < std::min(x, y) - 1 || c > std::max(x, y) + 1)
            return false;
    }
    return true;
}

using testing_support::ColourWindow;
using testing_support::PngSummary;
using testing_support::readPng;

INSTANTIATE_TEST_SUITE_P(
    Desktops, AppX11, ::testing::Values(Desktop::bare, Desktop::managed), inkvane::testing::desktopParamName);

// Closing a tool's options and opening them again, soon after or later, in whatever state the pooled window's fade
// and destruction are: every open ends with the dialog on screen and opaque.
TEST_P(AppX11, EveryOpenOfAToolsOptionsShowsTheDialogFully)
{
    // Another tool's options asked for before the first dialog has been fitted, or even made: only the second stays.
    for (auto gap : {60ms, 0ms}) {
        tapDropdown(gap == 0ms ? Tools::arrows : Tools::line);
        wait(gap);
        tapDropdown(Tools::draw);
        wait(1000ms);
        ASSERT_EQ(dialogs().size(), 1u) << gap.count();
        EXPECT_EQ(windowOf(dialogs()[0])->alphaValue(), 1.0) << gap.count();
        EXPECT_EQ(state().openDialogTool.value(), Tools::draw) << gap.count();
        wait(310ms);
        tapDropdown(Tools::draw); // closes
        wait(500ms);
    }
    // Closing the dialog and opening it again: while its window waits to be destroyed, or after.
    tapDropdown(Tools::draw);
    ASSERT_TRUE(pumpUntil([] { return dialogs().size() == 1 && windowOf(dialogs()[0])->alphaValue() == 1.0; }));
    for (auto pause : {310ms, 340ms, 380ms, 500ms}) {
        wait(310ms);
        tapDropdown(Tools::draw); // closes
        wait(pause);
        tapDropdown(Tools::draw); // opens again
        wait(600ms);
        auto const open = dialogs();
        ASSERT_FALSE(open.empty());
        auto const shown = windowOf(open.back());
        EXPECT_TRUE(shown->isVisible()) << pause.count();
        EXPECT_EQ(shown->alphaValue(), 1.0) << pause.count();
    }
}

// A screenshot holds what the user sees of the desktop and the annotations, in every mode and on both desktops:
// with the pen's drawn cursor over the picture, just after the hotkey showed the overlay windows again, and below a
// region selection's frame and size label.
TEST_P(AppX11, ScreenshotsHoldTheDesktopAndTheAnnotationsButNoChromeOrDrawnCursor)
{
    constexpr std::uint32_t kPicture = 0x3366CC;
    constexpr std::uint32_t kInk = 0xF44336; // the pen's red
    ColourWindow picture(kPicture, 100, 100, 600, 300, "Picture", ColourWindow::Placement::overrideRedirect);
    auto stroke = std::make_shared<Stroke>(Stroke {.tool = Tools::draw,
        .color = Color(0xFF000000 | kInk),
        .width = 12,
        .points = {{200, 200}, {600, 200}},
        .pressures = std::vector<double> {0.5, 0.5}});
    state().strokeStore.addStroke(stroke);
    state().setTool(Tools::draw);
    peer->movePointer(400, 300); // the drawn cursor: a crosshair here and its badge 12 points right of it and below
    ASSERT_TRUE(pumpUntil([&] {
        return overlayPixel(0, 400, 200) == (0xFF000000 | kInk) && overlayPixel(0, 400, 300) >> 24 != 0
            && overlayPixel(0, 412, 312) >> 24 != 0;
    })) << "the stroke and the drawn cursor are not on screen";

    // The screenshots so far, oldest first (a file being written has a hidden temporary name).
    std::filesystem::path const folder = std::filesystem::path(home.path()) / "Pictures" / "Inkvane";
    auto const screenshots = [&] {
        std::vector<std::filesystem::path> found;
        if (std::filesystem::exists(folder))
            for (auto const& entry : std::filesystem::directory_iterator(folder))
                if (!entry.path().filename().string().starts_with("."))
                    found.push_back(entry.path());
        std::sort(found.begin(), found.end(), [](auto const& a, auto const& b) {
            auto const time = [](auto const& p) { return p.stem().string().substr(p.stem().string().rfind('_')); };
            return time(a) < time(b);
        });
        return found;
    };
    auto const saved = [&](std::size_t count) { return pumpUntil([&] { return screenshots().size() == count; }, 20s); };
    auto const newest = [&] { return screenshots().back(); };

    peer->pressHotkey(1);
    ASSERT_TRUE(saved(1));
    PngSummary png = readPng(newest());
    ASSERT_EQ(png.width, 1440);
    EXPECT_EQ(png.coloursIn(380, 199, 420, 201), std::set<std::uint32_t> {kInk}) << "the annotation is in";
    EXPECT_EQ(png.coloursIn(380, 280, 440, 340), std::set<std::uint32_t> {kPicture}) << "no drawn cursor";

    // The selection modes: a region dragged over the stroke holds the picture and the ink, nothing of the chrome.
    std::shared_ptr<appkit::Window> overlay;
    for (auto const& w : registry().windows())
        if (w.displayIndex && !overlay)
            overlay = windowOf(w);
    ASSERT_TRUE(overlay);
    int count = 1;
    for (int mode : {5, 2}) {
        SCOPED_TRACE(mode);
        peer->pressHotkey(mode);
        // The press must find the overlay window shown again after the desktop was captured, and taking clicks.
        ASSERT_TRUE(selectionShown(*overlay));
        dragRegion();
        ASSERT_TRUE(saved(std::size_t(++count)));
        png = readPng(newest());
        EXPECT_EQ(png.width, 500);
        EXPECT_EQ(png.height, 100);
        EXPECT_TRUE(png.colours.contains(kInk) && png.colours.contains(kPicture));
        // Nothing but the two and their anti-aliased blends: no dimming, no white frame or label.
        for (std::uint32_t colour : png.colours)
            EXPECT_TRUE(isBlendOf(colour, kPicture, kInk)) << std::hex << colour;
        ASSERT_TRUE(pumpUntil([] { return !state().isScreenshotActive.value(); }));
        state().setTool(Tools::draw);
    }
}

// The interactive mode takes the desktop as it is when the drag ends, the immediate mode as it was at the hotkey: a
// window that changes colour in between shows its new colour in the first and its old one in the second.
TEST_P(AppX11, TheInteractiveModeCapturesAtTheReleaseAndTheImmediateModeAtTheHotkey)
{
    constexpr std::uint32_t kBefore = 0x3366CC, kAfter = 0x33AA55;
    ColourWindow picture(kBefore, 100, 100, 600, 300, "Picture", ColourWindow::Placement::overrideRedirect);
    std::filesystem::path const folder = std::filesystem::path(home.path()) / "Pictures" / "Inkvane";
    std::set<std::filesystem::path> seen;
    auto const saved = [&] {
        std::optional<std::filesystem::path> found;
        if (std::filesystem::exists(folder))
            for (auto const& entry : std::filesystem::directory_iterator(folder))
                if (!entry.path().filename().string().starts_with(".") && !seen.contains(entry.path()))
                    found = entry.path();
        return found;
    };
    std::shared_ptr<appkit::Window> overlay = windowOf(registry().windows().at(1));
    ASSERT_TRUE(overlay);
    for (int mode : {2, 5}) {
        SCOPED_TRACE(mode);
        picture.setColour(kBefore);
        peer->pressHotkey(mode);
        ASSERT_TRUE(selectionShown(*overlay));
        picture.setColour(kAfter);
        dragRegion();
        ASSERT_TRUE(pumpUntil([&] { return saved().has_value(); }, 20s));
        PngSummary const png = readPng(*saved());
        seen.insert(*saved());
        EXPECT_EQ(png.colours, std::set<std::uint32_t> {mode == 2 ? kAfter : kBefore});
        ASSERT_TRUE(pumpUntil([] { return !state().isScreenshotActive.value(); }));
    }
}

// Four monitors' places on a 2400 x 1200 screen, 800 x 600 each.
PixelRect monitorAt(int column, int row) { return PixelRect::fromXYWH(column * 800, row * 600, 800, 600); }

class AppX11Displays : public AppX11 {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start(2400, 1200, GetParam())) << server.error();
        ASSERT_TRUE(server.setMonitors({monitorAt(0, 0), monitorAt(1, 0), monitorAt(2, 0)})) << server.error();
        startApp();
    }

    // The overlay windows' frames on the screen, by display index.
    static std::map<int, PixelRect> overlayFrames()
    {
        std::map<int, PixelRect> frames;
        for (auto const& w : registry().windows()) {
            if (!w.displayIndex || !w.title.starts_with(CasementService::kDrawingWindowPrefix))
                continue;
            auto const window = windowOf(w);
            if (!window || !window->isVisible())
                continue;
            auto const f = screenFrame(*window);
            frames[*w.displayIndex] = PixelRect::fromXYWH(int(f.x), int(f.y), int(f.width), int(f.height));
        }
        return frames;
    }
};

INSTANTIATE_TEST_SUITE_P(
    Desktops, AppX11Displays, ::testing::Values(Desktop::bare, Desktop::managed), inkvane::testing::desktopParamName);

// Monitors come, go and move: after each change there is one overlay window per monitor, covering it exactly.
TEST_P(AppX11Displays, OverlayWindowsFollowTheMonitors)
{
    using Monitors = std::vector<PixelRect>;
    struct Step {
        char const* name;
        Monitors monitors;
    };
    Step const steps[] {
        {"three monitors", {monitorAt(0, 0), monitorAt(1, 0), monitorAt(2, 0)}},
        {"the third one moves down", {monitorAt(0, 0), monitorAt(1, 0), monitorAt(2, 1)}},
        {"the middle one goes", {monitorAt(0, 0), monitorAt(2, 1)}},
        {"another comes", {monitorAt(0, 0), monitorAt(2, 1), monitorAt(0, 1)}},
    };
    auto const asMap = [](Monitors const& monitors) {
        std::map<int, PixelRect> byIndex;
        for (std::size_t i = 0; i < monitors.size(); ++i)
            byIndex[int(i)] = monitors[i];
        return byIndex;
    };
    auto const same = [](auto const& a, auto const& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
            [](auto const& x, auto const& y) { return x.first == y.first && x.second == y.second; });
    };
    // A stroke on the third monitor once it has moved down: the overlay window paints it at its new place. (Desktop
    // points count from the main display's corner: the moved monitor's centre is at (2000, 900).)
    constexpr std::uint32_t kInk = 0xF44336;
    state().strokeStore.addStroke(std::make_shared<Stroke>(Stroke {.tool = Tools::draw,
        .color = Color(0xFF000000 | kInk),
        .width = 16,
        .points = {{1900, 900}, {2100, 900}},
        .pressures = std::vector<double> {0.5, 0.5}}));
    for (auto const& step : steps) {
        ASSERT_TRUE(server.setMonitors(step.monitors)) << server.error();
        EXPECT_TRUE(pumpUntil([&] { return same(overlayFrames(), asMap(step.monitors)); }, 20s)) << step.name;
        if (&step == &steps[1]) {
            EXPECT_TRUE(pumpUntil([] { return overlayPixel(2, 400, 300) == (0xFF000000 | kInk); })) << step.name;
        }
    }
}

// Monitors of 800 x 600 on a 3200 x 1200 screen, plugged in and out one at a time: at first three in the lower row,
// the main one second from the left.
class AppX11MonitorChanges : public AppX11 {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start(3200, 1200, GetParam())) << server.error();
        ASSERT_TRUE(server.setMonitors({monitorAt(1, 1), monitorAt(2, 1), monitorAt(3, 1)})) << server.error();
        startApp();
    }

    // The X window of the shown overlay window that covers the monitor exactly; 0 when there is none.
    static xcb_window_t overlayOn(PixelRect const& m)
    {
        for (auto const& w : registry().windows()) {
            auto const window = windowOf(w);
            if (!w.displayIndex || !window || !window->isVisible())
                continue;
            auto const f = screenFrame(*window);
            if (f.x == m.x() && f.y == m.y() && f.width == m.width() && f.height == m.height())
                return xcb_window_t(window->windowNumber());
        }
        return 0;
    }
};

INSTANTIATE_TEST_SUITE_P(Desktops, AppX11MonitorChanges, ::testing::Values(Desktop::bare, Desktop::managed),
    inkvane::testing::desktopParamName);

// A screen that stays where it is keeps its overlay window, the annotations at their places on it and the text box
// being typed in there, whatever other screens come and go: the middle one of three goes, then one comes left of the
// main one and one above it.
TEST_P(AppX11MonitorChanges, EveryRemainingScreenKeepsItsOverlayAnnotationsAndTextEdit)
{
    auto const main = monitorAt(1, 1), middle = monitorAt(2, 1), right = monitorAt(3, 1);
    constexpr std::uint32_t kInk = 0xFF000000 | 0xF44336;
    // Across the middle of the main and of the right monitor (desktop points start at the main one's corner).
    for (double left : {200.0, 1800.0})
        state().strokeStore.addStroke(std::make_shared<Stroke>(Stroke {.tool = Tools::draw,
            .color = Color(kInk),
            .width = 16,
            .points = {{left, 300}, {left + 400, 300}},
            .pressures = std::vector<double> {0.5, 0.5}}));
    xcb_window_t const onMain = overlayOn(main), onRight = overlayOn(right);
    ASSERT_TRUE(onMain && onRight && overlayOn(middle));
    // Each monitor shows its stroke across its middle (window pixels at the stroke and above it).
    auto const showsStroke
        = [](xcb_window_t w) { return windowPixel(w, 400, 300) == kInk && windowPixel(w, 400, 200) == 0; };
    ASSERT_TRUE(pumpUntil([&] { return showsStroke(onMain) && showsStroke(onRight); }));

    // A text box on the right monitor, being typed in.
    state().setTool(Tools::text);
    wait(300ms);
    peer->click(right.x() + 100, right.y() + 450);
    wait(300ms);
    peer->tap({}, XK_a);
    peer->tap({}, XK_b);

    struct Step {
        char const* name;
        std::function<bool()> change;
        std::vector<PixelRect> monitors;
    };
    Step const steps[] {
        {"the middle monitor goes", [&] { return server.removeMonitor(1); }, {main, right}},
        {"one comes left of the main one", [&] { return server.addMonitor(monitorAt(0, 1)); },
            {main, right, monitorAt(0, 1)}},
        {"one comes above the main one", [&] { return server.addMonitor(monitorAt(1, 0)); },
            {main, right, monitorAt(0, 1), monitorAt(1, 0)}},
    };
    ::testing::internal::CaptureStderr();
    for (auto const& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(step.change()) << server.error();
        EXPECT_TRUE(pumpUntil(
            [&] {
                std::size_t overlays = 0;
                for (auto const& w : registry().windows())
                    overlays += w.displayIndex.has_value();
                return overlays == step.monitors.size()
                    && std::ranges::all_of(step.monitors, [](auto const& m) { return overlayOn(m) != 0; });
            },
            20s));
        EXPECT_EQ(overlayOn(main), onMain);
        EXPECT_EQ(overlayOn(right), onRight);
        EXPECT_TRUE(pumpUntil([&] { return showsStroke(onMain) && showsStroke(onRight); }));
    }
    std::string const errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.find("Casement callback error"), std::string::npos) << errors;

    // The text box took no harm: typed on, it is committed whole where it was opened.
    peer->tap({}, XK_c);
    peer->tap({}, XK_Return);
    EXPECT_TRUE(pumpUntil([] {
        for (auto const& entry : state().strokeStore.strokesById())
            if (entry.stroke->text == "abc")
                return entry.stroke->points.front() == Offset {1700, 450};
        return false;
    }));
}

// With a drawing tool the drawn cursor follows the pointer from display to display: the overlay window the pointer
// has left shows none.
TEST_P(AppX11Displays, TheDrawnCursorShowsOnlyOnTheDisplayUnderThePointer)
{
    state().setTool(Tools::draw);
    wait(300ms);
    // The crosshair at the pointer and the badge's centre beside it, in the overlay window of a display (the
    // overlay window is transparent where nothing is drawn).
    auto const cursorAt = [](int display, int x, int y) {
        return overlayPixel(display, x, y) >> 24 != 0 && overlayPixel(display, x + 12, y + 12) >> 24 != 0;
    };
    auto const noCursorAt = [](int display, int x, int y) {
        return overlayPixel(display, x, y) == 0 && overlayPixel(display, x + 12, y + 12) == 0;
    };
    // Above the toolbar, which sits in the middle of the main display.
    peer->movePointer(400, 100);
    ASSERT_TRUE(pumpUntil([&] { return cursorAt(0, 400, 100); }));
    peer->movePointer(1200, 100);
    EXPECT_TRUE(pumpUntil([&] { return cursorAt(1, 400, 100); }));
    EXPECT_TRUE(pumpUntil([&] { return noCursorAt(0, 400, 100); })) << "left behind on the first display";
    peer->movePointer(2000, 100);
    EXPECT_TRUE(pumpUntil([&] { return cursorAt(2, 400, 100) && noCursorAt(1, 400, 100); }));
}

// The application on every kind of desktop: also where the window manager wraps other programs' windows in frames
// of its own (icewm) or tiles them (i3).
class AppX11EveryDesktop : public AppX11 {
protected:
    // The overlay window of the main display.
    static std::shared_ptr<appkit::Window> mainOverlay()
    {
        for (auto const& w : registry().windows())
            if (w.displayIndex == 0)
                return windowOf(w);
        return nullptr;
    }
    // Clicks the main part of a tool's button, or of the cursor button (the first of the row) for none.
    void tapTool(std::optional<Tools> tool)
    {
        auto const toolbar = screenFrame(*windowOf(registry().windows().front()));
        Offset const button = tool ? *DialogPositioningService::instance().getToolButtonOffset(*tool) : Offset {8, 8};
        peer->click(int(toolbar.x + button.dx + 14), int(toolbar.y + button.dy + 16));
    }
    std::size_t savedScreenshots() const
    {
        std::filesystem::path const folder = std::filesystem::path(home.path()) / "Pictures" / "Inkvane";
        std::size_t count = 0;
        if (std::filesystem::exists(folder))
            for (auto const& entry : std::filesystem::directory_iterator(folder))
                count += !entry.path().filename().string().starts_with(".");
        return count;
    }
};

INSTANTIATE_TEST_SUITE_P(Desktops, AppX11EveryDesktop,
    ::testing::Values(Desktop::bare, Desktop::managed, Desktop::icewm, Desktop::i3),
    inkvane::testing::desktopParamName);

// Each tool click makes the overlay windows active again, which restyles them: the annotations stay on screen all
// the while, never a frame of the desktop without them.
TEST_P(AppX11EveryDesktop, ToolClicksKeepTheAnnotationsOnScreen)
{
    constexpr std::uint32_t kInk = 0xF44336;
    state().strokeStore.addStroke(std::make_shared<Stroke>(Stroke {.tool = Tools::draw,
        .color = Color(0xFF000000 | kInk),
        .width = 12,
        .points = {{200, 200}, {600, 200}},
        .pressures = std::vector<double> {0.5, 0.5}}));
    state().setTool(Tools::cursor);
    ASSERT_TRUE(pumpUntil([] { return overlayPixel(0, 400, 200) == (0xFF000000 | kInk); }));
    auto const overlay = mainOverlay();
    double lowest = 1.0;
    for (Tools tool : {Tools::draw, Tools::line, Tools::shapes, Tools::arrows, Tools::text, Tools::hightlight,
             Tools::move, Tools::erase, Tools::draw, Tools::draw}) {
        tapTool(tool);
        // Past the shows the click starts and the restore of their opacity.
        bool settled = false;
        Timer::run(150ms, [&] { settled = true; });
        pumpUntil([&] {
            lowest = std::min(lowest, overlay->alphaValue());
            return settled;
        });
    }
    EXPECT_EQ(lowest, 1.0);
    EXPECT_EQ(overlayPixel(0, 400, 200), 0xFF000000 | kInk);
}

// During a selection the window under the pointer is framed (the rest of the display dimmed) from the first hover,
// other programs' windows under every window manager; choosing the cursor ends the selection, so the next click
// reaches the program under it and saves nothing.
TEST_P(AppX11EveryDesktop, ASelectionFramesTheHoveredWindowAndChoosingTheCursorEndsIt)
{
    inkvane::testing::XPeer user;
    xcb_window_t const notes = user.openWindow(PixelRect::fromXYWH(60, 60, 500, 300), "Notes");
    xcb_window_t const mail = user.openWindow(PixelRect::fromXYWH(860, 60, 500, 300), "Mail");
    // Side by side, where they asked or as the window manager tiles them.
    ASSERT_TRUE(inkvane::testing::eventually([&] {
        auto const a = user.geometry(notes), b = user.geometry(mail);
        return a.x() + a.width() <= b.x() && a == user.geometry(notes) && b == user.geometry(mail);
    }));
    // A point in each, clear of the hint at the top of the display and of the toolbar in its middle.
    auto const inside = [&](xcb_window_t window) {
        auto const g = user.geometry(window);
        return std::pair {g.x() + g.width() / 2, g.y() + 40};
    };
    auto const [nx, ny] = inside(notes);
    auto const [mx, my] = inside(mail);
    auto const dimmed = [](int x, int y) { return overlayPixel(0, x, y) == 0x80000000; };
    auto const clear = [](int x, int y) { return overlayPixel(0, x, y) == 0; };

    peer->movePointer(nx, ny + 100);
    // As hotkey 2 does (icewm keeps the hotkeys for itself).
    HotkeyService::instance().triggerScreenshotMode(ScreenshotMode::cropped);
    ASSERT_TRUE(pumpUntil([] {
        return state().isScreenshotActive.value()
            && std::ranges::count(state().cachedWindows, std::string("Mail"), &WindowInfoData::title) == 1;
    })) << "the windows listed for picking";
    peer->movePointer(nx, ny);
    EXPECT_TRUE(pumpUntil([&] { return dimmed(mx, my) && clear(nx, ny); }, 5s)) << "Notes framed at the first hover";
    peer->movePointer(mx, my);
    EXPECT_TRUE(pumpUntil([&] { return dimmed(nx, ny) && clear(mx, my); }, 5s)) << "then Mail";

    tapTool(std::nullopt);
    EXPECT_TRUE(pumpUntil([] { return !state().isScreenshotActive.value() && mainOverlay()->ignoresMouseEvents(); }))
        << "the selection ended with the cursor";
    peer->click(mx, my);
    wait(500ms);
    EXPECT_EQ(savedScreenshots(), 0u);
    EXPECT_EQ(state().selectedTool.value(), Tools::cursor);
}

// Dragged by its background past a display's edge, into a corner, below a shorter display or into a gap between
// two, the toolbar stays whole on a display and 16 points inside it, while it moves and where it is let go; the open
// tool options follow it and stay on a display too, also where they fit on no side of it.
class AppX11ToolbarDrag : public AppX11EveryDesktop {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start(2400, 1200, GetParam())) << server.error();
        startApp();
    }
};

INSTANTIATE_TEST_SUITE_P(Desktops, AppX11ToolbarDrag,
    ::testing::Values(Desktop::bare, Desktop::managed, Desktop::icewm, Desktop::i3),
    inkvane::testing::desktopParamName);

TEST_P(AppX11ToolbarDrag, TheToolbarStaysOnADisplayWhereverItIsDragged)
{
    auto const px = PixelRect::fromXYWH;
    struct Case {
        char const* name;
        std::vector<PixelRect> monitors;
        int x, y; // where the pointer lets go, in root pixels
        std::size_t display; // the display the toolbar ends on
    };
    Case const cases[] {
        {"past the bottom-right corner", {px(0, 0, 2400, 1200)}, 2399, 1199, 0},
        {"past the top-left corner", {px(0, 0, 2400, 1200)}, 0, 0, 0},
        {"below a shorter display", {px(0, 0, 1200, 1200), px(1200, 0, 1200, 700)}, 1800, 1100, 1},
        {"into the gap between two displays", {px(0, 0, 1000, 1200), px(1400, 0, 1000, 1200)}, 1150, 600, 0},
        // The options fit on no side of the toolbar there.
        {"into the middle of a small display", {px(0, 0, 1000, 1200), px(1400, 0, 680, 560)}, 1440, 260, 1},
    };
    auto const inside = [](auto const& frame, PixelRect const& m) {
        return frame.x >= m.x() + 16 && frame.y >= m.y() + 16 && frame.x + frame.width <= m.x() + m.width() - 16
            && frame.y + frame.height <= m.y() + m.height() - 16;
    };
    auto const onADisplay = [&](auto const& frame, std::vector<PixelRect> const& monitors) {
        return std::ranges::any_of(monitors, [&](PixelRect const& m) { return inside(frame, m); });
    };
    auto const toolbar = windowOf(registry().windows().front());
    tapDropdown(Tools::draw);
    ASSERT_TRUE(pumpUntil([] { return dialogs().size() == 1 && windowOf(dialogs()[0])->alphaValue() == 1.0; }));
    // The draw tool's options stay open with the cursor tool, whose overlay windows let every press through.
    state().setTool(Tools::cursor);
    // The displays as the program sees them: an overlay window over each.
    auto const followed = [](std::vector<PixelRect> const& monitors) {
        return std::ranges::all_of(monitors, [&](PixelRect const& m) {
            return std::ranges::any_of(registry().windows(), [&](KeyedWindow const& w) {
                auto const window = w.displayIndex ? windowOf(w) : nullptr;
                auto const f = window ? screenFrame(*window) : appkit::DisplaySpace::PixelRectD {};
                return window && f.x == m.x() && f.y == m.y() && f.width == m.width() && f.height == m.height();
            });
        });
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(server.setMonitors(c.monitors)) << server.error();
        ASSERT_TRUE(pumpUntil([&] { return followed(c.monitors); }, 20s));
        auto const start = screenFrame(*toolbar);
        int const x0 = int(start.x) + 3, y0 = int(start.y) + 3; // the padding around the buttons
        peer->movePointer(x0, y0);
        peer->pressButton();
        wait(100ms); // the drag starts once the press has reached the toolbar
        int outside = 0;
        for (int step = 1; step <= 10; ++step) {
            peer->movePointer(x0 + (c.x - x0) * step / 10, y0 + (c.y - y0) * step / 10);
            wait(20ms);
            outside += !onADisplay(screenFrame(*toolbar), c.monitors);
        }
        peer->releaseButton();
        EXPECT_EQ(outside, 0) << "steps of the drag with the toolbar off its display";
        EXPECT_TRUE(pumpUntil([&] { return inside(screenFrame(*toolbar), c.monitors[c.display]); }))
            << "let go at " << screenFrame(*toolbar).x << "," << screenFrame(*toolbar).y;
        // The dialog where its follow ends.
        ASSERT_EQ(dialogs().size(), 1u);
        auto const dialog = windowOf(dialogs()[0]);
        for (auto before = dialog->frame();; before = dialog->frame()) {
            wait(200ms);
            if (dialog->frame() == before)
                break;
        }
        EXPECT_TRUE(onADisplay(screenFrame(*dialog), c.monitors))
            << "the dialog at " << screenFrame(*dialog).x << "," << screenFrame(*dialog).y;
    }
}

// ---- The keyboard, on every desktop -------------------------------------------------------------------------------

class AppX11Keyboard : public AppX11 {
protected:
    // The user's terminal: a window of another program that has the keyboard, and hears the keys that reach it.
    void openTerminal()
    {
        user = std::make_unique<XPeer>();
        terminal = user->openWindow(PixelRect::fromXYWH(100, 100, 400, 300), "terminal");
        std::uint32_t const events = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(user->xcb(), terminal, XCB_CW_EVENT_MASK, &events);
        ASSERT_TRUE(user->focus(terminal));
    }
    bool terminalHasTheKeyboard()
    {
        return user->inputFocus() == terminal && (!user->managed() || user->activeWindow() == terminal);
    }
    // The keys the terminal has heard pressed since last asked.
    std::vector<xcb_keycode_t> terminalKeys()
    {
        std::vector<xcb_keycode_t> keys;
        user->sync();
        while (auto* e = xcb_poll_for_event(user->xcb())) {
            if ((e->response_type & 0x7f) == XCB_KEY_PRESS)
                keys.push_back(reinterpret_cast<xcb_key_press_event_t*>(e)->detail);
            std::free(e);
        }
        return keys;
    }
    // Clicks at a point of the toolbar (in points from its top-left corner).
    void clickToolbar(double x, double y)
    {
        auto const toolbar = screenFrame(*windowOf(registry().windows().front()));
        double const scale = appkit::Screen::cachedScale();
        peer->click(int(toolbar.x + x * scale), int(toolbar.y + y * scale));
    }
    void clickTool(Tools tool)
    {
        Offset const button = *DialogPositioningService::instance().getToolButtonOffset(tool);
        clickToolbar(button.dx + 14, button.dy + 16);
    }
    void chooseTextTool()
    {
        clickTool(Tools::text);
        ASSERT_TRUE(pumpUntil(
            [] { return state().selectedTool.value() == Tools::text && !firstOverlay()->ignoresMouseEvents(); }));
    }
    static std::vector<std::string> texts()
    {
        std::vector<std::string> found;
        for (auto const& entry : state().strokeStore.strokesById())
            if (entry.stroke->text)
                found.push_back(*entry.stroke->text);
        return found;
    }
    static std::shared_ptr<appkit::Window> firstOverlay()
    {
        for (auto const& w : registry().windows())
            if (w.displayIndex)
                return windowOf(w);
        return nullptr;
    }

    std::unique_ptr<XPeer> user;
    xcb_window_t terminal = XCB_NONE;
};

INSTANTIATE_TEST_SUITE_P(Desktops, AppX11Keyboard,
    ::testing::Values(Desktop::bare, Desktop::managed, Desktop::icewm, Desktop::i3),
    inkvane::testing::desktopParamName);

// While the pen is chosen the toolbar takes the undo keys; once the user has chosen the cursor and clicked the
// terminal through the overlay, the keyboard is the terminal's again: what is typed reaches it, and its Control+Z
// undoes nothing of ours.
TEST_P(AppX11Keyboard, TheKeyboardGoesBackToTheProgramTheUserClicks)
{
    openTerminal();
    ASSERT_FALSE(HasFatalFailure());
    clickTool(Tools::draw);
    ASSERT_TRUE(
        pumpUntil([] { return state().selectedTool.value() == Tools::draw && !firstOverlay()->ignoresMouseEvents(); }));
    peer->movePointer(700, 600);
    peer->pressButton();
    peer->movePointer(760, 630);
    peer->movePointer(820, 660);
    peer->releaseButton();
    ASSERT_TRUE(pumpUntil([] { return state().strokeStore.size() == 1; }));
    peer->tap({XK_Control_L}, XK_z);
    EXPECT_TRUE(pumpUntil([] { return state().strokeStore.size() == 0; }))
        << "undo did not reach the toolbar; focus " << user->inputFocus() << ", terminal " << terminal << ", toolbar "
        << windowOf(registry().windows().front())->windowNumber() << ", overlay " << firstOverlay()->windowNumber()
        << ", active " << user->activeWindow();
    peer->tap({XK_Control_L, XK_Shift_L}, XK_z);
    EXPECT_TRUE(pumpUntil([] { return state().strokeStore.size() == 1; })) << "redo did not reach the toolbar";

    clickToolbar(24, 24); // the cursor
    ASSERT_TRUE(pumpUntil(
        [] { return state().selectedTool.value() == Tools::cursor && firstOverlay()->ignoresMouseEvents(); }));
    terminalKeys();
    peer->click(300, 250);
    EXPECT_TRUE(pumpUntil([&] { return terminalHasTheKeyboard(); })) << "focus: " << user->inputFocus();
    peer->tap({XK_Control_L}, XK_z);
    peer->tap({}, XK_a);
    std::vector<xcb_keycode_t> heard;
    EXPECT_TRUE(pumpUntil([&] {
        for (auto key : terminalKeys())
            heard.push_back(key);
        return heard.size() >= 3;
    })) << "the terminal heard "
        << heard.size() << " key presses";
    EXPECT_EQ(state().strokeStore.size(), 1u) << "the terminal's Control+Z undid a stroke";
}

// Keys typed right after the click that opens a text box, before the program has drawn the box (here it runs only
// once everything is typed) and while the toolbar still has the keyboard, go into the box in order; so do those typed
// right after the click that commits it and opens the next.
TEST_P(AppX11Keyboard, KeysTypedRightAfterTheClickGoIntoTheTextBoxInOrder)
{
    chooseTextTool();
    ASSERT_FALSE(HasFatalFailure());
    auto type = [&](std::string const& text) {
        for (char c : text)
            peer->tap({}, xcb_keysym_t(c));
    };
    peer->click(700, 300);
    type("hello");
    peer->click(700, 500);
    type("world");
    peer->tap({}, XK_Return);
    EXPECT_TRUE(pumpUntil([] { return state().strokeStore.size() == 2; }));
    EXPECT_EQ(texts(), (std::vector<std::string> {"hello", "world"}));
}

// The text box at 96 and at 192 dots per inch (Xft.dpi), where a frame paints four times the pixels.
template <int Dpi> class AppX11TextAt : public AppX11Keyboard {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start(1440, 900, GetParam())) << server.error();
        ASSERT_EQ(server.run("echo 'Xft.dpi: " + std::to_string(Dpi) + "' | xrdb -merge"), 0);
        startApp();
    }

    // Characters that no key of the layout carries, typed as auto-type tools, on-screen keyboards and XTest tools
    // type them, each through a keymap change of its own, into a text box that has the keyboard: each comes once,
    // as the keymap of its press says, while the program is busy (here its loop runs only once all are typed). Each
    // keymap change waits until the program's keymap watch has read it, as a prompt client such as a terminal
    // reads it: how soon that is depends on the machine, not on the program.
    void typeThroughKeymapChanges()
    {
        chooseTextTool();
        ASSERT_FALSE(HasFatalFailure());
        peer->click(300, 300);
        XPeer user;
        auto const overlay = xcb_window_t(firstOverlay()->windowNumber());
        ASSERT_TRUE(pumpUntil([&] { return user.inputFocus() == overlay; })) << "the text box took no keyboard";
        std::u32string const typed = U"ßüß€ä✓öxßüß€ä✓ö";
        auto const heardBefore = peer->keymapChangesHeard();
        auto const readBefore = x11::keymapChangesRead();
        auto const read = [&] {
            auto const made = peer->keymapChangesHeard() - heardBefore;
            auto const deadline = std::chrono::steady_clock::now() + 5s;
            while (x11::keymapChangesRead() - readBefore < made && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
        };
        for (char32_t c : typed)
            peer->typeThroughSpareKey(c < 0x100 ? xcb_keysym_t(c) : xcb_keysym_t(0x01000000 | c), read);
        peer->tap({}, XK_Return);
        ASSERT_TRUE(pumpUntil([] { return state().strokeStore.size() == 1; }));
        EXPECT_EQ(texts(), (std::vector<std::string> {"ßüß€ä✓öxßüß€ä✓ö"}));
    }
};

using AppX11TextAt96Dpi = AppX11TextAt<96>;
using AppX11TextAt192Dpi = AppX11TextAt<192>;
INSTANTIATE_TEST_SUITE_P(
    Desktops, AppX11TextAt96Dpi, ::testing::Values(Desktop::bare), inkvane::testing::desktopParamName);
INSTANTIATE_TEST_SUITE_P(
    Desktops, AppX11TextAt192Dpi, ::testing::Values(Desktop::bare), inkvane::testing::desktopParamName);

TEST_P(AppX11TextAt96Dpi, CharactersTypedThroughKeymapChangesArriveOnceEach) { typeThroughKeymapChanges(); }
TEST_P(AppX11TextAt192Dpi, CharactersTypedThroughKeymapChangesArriveOnceEach) { typeThroughKeymapChanges(); }

} // namespace
} // namespace inkvane
