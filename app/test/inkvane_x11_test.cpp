#include "testing/desktop_test.hpp"
#include "testing/app_process.hpp"
#include "testing/temporary_folder.hpp"
#include "testing/x_peer.hpp"
#include "testing/xvfb_server.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs the command (each run a round trip to the server) until it succeeds; a deadline only bounds a failure.
bool untilSucceeds(inkvane::testing::XvfbServer const& server, std::string const& command)
{
    auto const deadline = Clock::now() + std::chrono::seconds(30);
    while (server.run(command + " >/dev/null") != 0)
        if (Clock::now() > deadline)
            return false;
    return true;
}

using inkvane::PixelRect;
using inkvane::testing::Desktop;
using inkvane::testing::eventually;
using inkvane::testing::XPeer;

// Two monitors of 1280x1024 side by side, on a bare server and on a desktop with a window manager and a compositor.
class InkvaneX11 : public ::testing::TestWithParam<Desktop> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start(2560, 1024, GetParam())) << server.error();
        ASSERT_TRUE(
            server.setMonitors({PixelRect::fromXYWH(0, 0, 1280, 1024), PixelRect::fromXYWH(1280, 0, 1280, 1024)}))
            << server.error();
    }

    // Chooses the pen in the toolbar and drags a stroke on the overlays (xdotool's steps).
    void drawWithThePen(inkvane::testing::AppProcess& app, PixelRect const& toolbar, std::string const& drag);

    inkvane::testing::XvfbServer server;
    inkvane::testing::TemporaryFolder home;
};

INSTANTIATE_TEST_SUITE_P(
    Desktops, InkvaneX11, ::testing::Values(Desktop::bare, Desktop::managed), inkvane::testing::desktopParamName);

// Clicks at a root pixel through XTest.
void click(inkvane::testing::XvfbServer const& server, int x, int y)
{
    ASSERT_EQ(server.run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1"), 0);
}

bool isRed(std::uint32_t rgb) { return (rgb >> 16) > 0xC0 && ((rgb >> 8) & 0xFF) < 0x80 && (rgb & 0xFF) < 0x80; }

// The whole application under a two-monitor X server: the toolbar and one overlay window per display, a screenshot
// hotkey that lands a PNG in the user's pictures, a pen stroke dragged on an overlay window, and the pen's options
// dialog; a display change reaches the overlay windows through the toolbar.
TEST_P(InkvaneX11, StartsTakesAScreenshotDrawsOpensOptionsAndFollowsTheDisplays)
{
    inkvane::testing::AppProcess app(INKVANE_PROGRAM, home);
    ASSERT_TRUE(app.waitForLine("[Main] Creating 2 drawing windows at startup")) << app.output();
    ASSERT_TRUE(app.waitForLine("[Main] Created drawing window for display 1")) << app.output();
    ASSERT_TRUE(app.waitForLine("Showing drawing window Drawing Window 1 at fullscreen")) << app.output();
    // The toolbar's first fit ends by centring it.
    ASSERT_TRUE(app.waitForLine("Window moved: Toolbar Window 1")) << app.output();

    auto const toolbar = server.windowGeometry("Toolbar Window");
    ASSERT_TRUE(toolbar) << "no toolbar window";
    EXPECT_GT(toolbar->width(), toolbar->height()) << "a new toolbar is a row";
    auto const overlay0 = server.windowGeometry("Drawing Window 0");
    auto const overlay1 = server.windowGeometry("Drawing Window 1");
    ASSERT_TRUE(overlay0 && overlay1) << "an overlay window is missing";
    EXPECT_EQ(overlay0->width(), 1280);
    EXPECT_EQ(overlay1->x(), 1280);

    // Control+Shift+Alt+1: a full-desktop screenshot.
    ASSERT_EQ(server.run("xdotool keydown Control_L keydown Shift_L keydown Alt_L key 1 keyup Alt_L keyup Shift_L "
                         "keyup Control_L"),
        0);
    ASSERT_TRUE(app.waitForLine("Mode 1: Fullscreen screenshot saved: ")) << app.output();
    std::vector<fs::path> pictures;
    for (auto const& entry : fs::directory_iterator(home.path() / "Pictures" / "Inkvane"))
        pictures.push_back(entry.path());
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].extension(), ".png");
    EXPECT_GT(fs::file_size(pictures[0]), 0u);

    // The pen: the second button of the toolbar (8 padding, a 32-point cursor button and its 4-point gap).
    std::size_t const beforePen = app.lineCount();
    ASSERT_EQ(server.run("xdotool mousemove " + std::to_string(toolbar->x() + 58) + " "
                  + std::to_string(toolbar->y() + 24) + " click 1"),
        0);
    ASSERT_TRUE(app.waitForLine("[WindowV2State] setTool: Tools.draw (was: Tools.cursor)", beforePen)) << app.output();
    ASSERT_TRUE(app.waitForLine("setIgnoresMouseEvents called successfully for window #3", beforePen)) << app.output();
    // The tool change shows the overlay windows again; the drag must find the second one mapped.
    ASSERT_TRUE(app.waitForLine("Showing drawing window Drawing Window 1 at fullscreen", beforePen)) << app.output();
    ASSERT_TRUE(untilSucceeds(server, "xdotool search --onlyvisible --name '^Drawing Window 1$'"));

    std::size_t const beforeDrag = app.lineCount();
    ASSERT_EQ(server.run("xdotool mousemove 1600 300 mousedown 1 mousemove 1650 320 mousemove 1700 360 mouseup 1"), 0);
    ASSERT_TRUE(app.waitForLine("[DrawingWindow] onPointerDown - CREATING draw stroke", beforeDrag)) << app.output();
    EXPECT_TRUE(app.waitForLine("ADDING stroke to store", beforeDrag)) << app.output();

    // The pen's dropdown: its options open in a dialog fitted to the panel, 16 points under the toolbar.
    std::size_t const beforeDialog = app.lineCount();
    ASSERT_EQ(server.run("xdotool mousemove " + std::to_string(toolbar->x() + 82) + " "
                  + std::to_string(toolbar->y() + 24) + " click 1"),
        0);
    ASSERT_TRUE(app.waitForLine("[Toolbar] Dialog window for Tools.draw added to pool", beforeDialog)) << app.output();
    ASSERT_TRUE(app.waitForLine("[DDDDIALOGGGGG] setalpha 1", beforeDialog)) << app.output();
    auto const dialog = server.windowGeometry("Tool Options");
    ASSERT_TRUE(dialog) << "no dialog window";
    EXPECT_EQ(dialog->y(), toolbar->y() + toolbar->height() + 16);
    EXPECT_LE(dialog->width(), 250);

    // One display less: the toolbar hands the change on, and the second overlay window goes.
    std::size_t const beforeDisplays = app.lineCount();
    ASSERT_TRUE(server.setMonitors({PixelRect::fromXYWH(0, 0, 2560, 1024)})) << server.error();
    ASSERT_TRUE(app.waitForLine("displays: (DisplayInfo(id: ", beforeDisplays)) << app.output();
    ASSERT_TRUE(app.waitForLine("drawing windows: ([Rect.fromLTRB(0.0, 0.0, 0.0, 0.0), Drawing Window 0, 0], "
                                "[Rect.fromLTRB(0.0, 0.0, 0.0, 0.0), Drawing Window 1, 1])",
        beforeDisplays))
        << app.output();
    EXPECT_TRUE(app.waitForLine("Destroying orphan window for display 1", beforeDisplays)) << app.output();
}

// Where the toolbar's controls are in a new toolbar (a row), from its top-left corner: the cursor, the pen, the shapes'
// dropdown and the layout toggle; and in the shapes' options dialog, the Circle and Fill choices.
constexpr int kCursorX = 24, kPenX = 58, kShapesDropdownX = 185, kLayoutToggleX = 564, kButtonY = 24;
constexpr int kCircleX = 141, kCircleY = 87, kFillX = 67, kFillY = 189;

void InkvaneX11::drawWithThePen(inkvane::testing::AppProcess& app, PixelRect const& toolbar, std::string const& drag)
{
    std::size_t const beforePen = app.lineCount();
    click(server, toolbar.x() + kPenX, toolbar.y() + kButtonY);
    ASSERT_TRUE(app.waitForLine("setTool: Tools.draw (was: Tools.cursor)", beforePen)) << app.output();
    ASSERT_TRUE(app.waitForLine("Showing drawing window Drawing Window 0 at fullscreen", beforePen)) << app.output();
    ASSERT_EQ(server.run("xdotool " + drag), 0);
    ASSERT_TRUE(app.waitForLine("ADDING stroke to store", beforePen)) << app.output();
}

// On the user's desktop the program keeps to itself: the toolbar starts fitted to its buttons and centred, nothing of
// it takes the keyboard from the window the user types in (at start, on a hotkey), no window is decorated, a window
// mapped later stays below it, and it keeps working after a stroke: its cursor button, its shapes options (a filled
// circle) and its column layout with every button shown.
TEST_P(InkvaneX11, KeepsToItselfOnTheDesktopAndKeepsWorking)
{
    XPeer peer;
    xcb_window_t const typing = peer.openWindow(PixelRect::fromXYWH(1400, 600, 400, 300), "typing");
    ASSERT_TRUE(peer.focus(typing));
    auto keyboardStaysWithTheUser
        = [&] { return peer.inputFocus() == typing && (!peer.managed() || peer.activeWindow() == typing); };

    inkvane::testing::AppProcess app(INKVANE_PROGRAM, home);
    ASSERT_TRUE(app.waitForLine("Showing drawing window Drawing Window 1 at fullscreen")) << app.output();
    ASSERT_TRUE(app.waitForLine("Window moved: Toolbar Window 1")) << app.output();
    xcb_window_t const toolbarId = peer.findWindow("Toolbar Window");
    xcb_window_t const overlay0 = peer.findWindow("Drawing Window 0");
    xcb_window_t const overlay1 = peer.findWindow("Drawing Window 1");
    ASSERT_TRUE(toolbarId && overlay0 && overlay1);
    // Started: the overlays have faded in (fully opaque windows carry no opacity).
    ASSERT_TRUE(eventually([&] {
        return peer.property(overlay0, "_NET_WM_WINDOW_OPACITY").empty()
            && peer.property(overlay1, "_NET_WM_WINDOW_OPACITY").empty();
    }));
    // Fitted (a row of 48-pixel buttons, not the 32x32 it is created at) and centred on the first display.
    PixelRect toolbar;
    ASSERT_TRUE(eventually([&] {
        toolbar = peer.geometry(toolbarId);
        return toolbar.height() == 48 && std::abs(toolbar.x() - (1280 - toolbar.width()) / 2) <= 1;
    })) << toolbar.x()
        << "," << toolbar.y() << " " << toolbar.width() << "x" << toolbar.height();
    EXPECT_GT(toolbar.width(), 400);
    EXPECT_LE(std::abs(toolbar.y() - (1024 - toolbar.height()) / 2), 1);
    EXPECT_TRUE(keyboardStaysWithTheUser()) << "the start took the keyboard";
    for (xcb_window_t window : {toolbarId, overlay0}) {
        auto const extents = peer.property(window, "_NET_FRAME_EXTENTS");
        EXPECT_TRUE(extents.empty() || extents == (std::vector<std::uint32_t> {0, 0, 0, 0})) << "decorated";
        EXPECT_EQ(peer.topLevel(window), window) << "framed";
    }

    // Another program's window mapped over the toolbar goes below it and below the overlays. (A window manager gives
    // it the keyboard; the user goes back to typing.)
    xcb_window_t const later
        = peer.openWindow(PixelRect::fromXYWH(toolbar.x() - 50, toolbar.y() - 50, 300, 200), "later");
    EXPECT_TRUE(eventually([&] { return peer.isBelow(later, overlay0) && peer.isBelow(overlay0, toolbarId); }));
    ASSERT_TRUE(peer.focus(typing));

    // A screenshot hotkey leaves the keyboard where it was.
    std::size_t const beforeHotkey = app.lineCount();
    ASSERT_EQ(server.run("xdotool keydown Control_L keydown Shift_L keydown Alt_L key 1 keyup Alt_L keyup Shift_L "
                         "keyup Control_L"),
        0);
    ASSERT_TRUE(app.waitForLine("Mode 1: Fullscreen screenshot saved: ", beforeHotkey)) << app.output();
    EXPECT_TRUE(keyboardStaysWithTheUser()) << "the hotkey took the keyboard";
    peer.destroy(later);

    // A pen stroke, then the cursor button: the toolbar still takes the click.
    drawWithThePen(app, toolbar, "mousemove 900 200 mousedown 1 mousemove 950 220 mousemove 1000 260 mouseup 1");
    ASSERT_FALSE(HasFatalFailure());
    std::size_t const beforeCursor = app.lineCount();
    click(server, toolbar.x() + kCursorX, toolbar.y() + kButtonY);
    EXPECT_TRUE(app.waitForLine("setTool: Tools.cursor (was: null)", beforeCursor)) << "the click went to the overlay";

    // The shapes' options: the whole dialog takes clicks; Circle and Fill, then a drag, make a filled circle.
    std::size_t const beforeDialog = app.lineCount();
    click(server, toolbar.x() + kShapesDropdownX, toolbar.y() + kButtonY);
    ASSERT_TRUE(app.waitForLine("[DDDDIALOGGGGG] setalpha 1", beforeDialog)) << app.output();
    xcb_window_t const dialogId = peer.findWindow("Tool Options");
    ASSERT_TRUE(dialogId);
    auto const dialog = peer.geometry(dialogId);
    EXPECT_GT(dialog.height(), kFillY + 20) << "drawn at an old size";
    click(server, dialog.x() + kCircleX, dialog.y() + kCircleY);
    click(server, dialog.x() + kFillX, dialog.y() + kFillY);
    std::size_t const beforeShape = app.lineCount();
    ASSERT_EQ(server.run("xdotool mousemove 800 100 mousedown 1 mousemove 850 150 mousemove 950 250 mousemove 1000 300 "
                         "mouseup 1"),
        0);
    ASSERT_TRUE(app.waitForLine("_finalizeStroke - after finalize", beforeShape)) << app.output();
    EXPECT_TRUE(eventually([&] { return isRed(peer.pixel(900, 200)) && isRed(peer.pixel(900, 110)); }))
        << "no filled circle";
    EXPECT_FALSE(isRed(peer.pixel(810, 110))) << "a square's corner";

    // The column layout: the window grows to every button, and the last one (the red exit) is drawn.
    click(server, toolbar.x() + kLayoutToggleX, toolbar.y() + kButtonY);
    PixelRect column;
    ASSERT_TRUE(eventually([&] {
        column = peer.geometry(toolbarId);
        return column.height() > 400 && column.width() < 100;
    })) << column.width()
        << "x" << column.height();
    bool exitShown = false;
    ASSERT_TRUE(eventually([&] {
        for (int y = column.y() + column.height() - 40; y < column.y() + column.height() && !exitShown; y += 2)
            for (int x = column.x(); x < column.x() + column.width() && !exitShown; x += 2)
                exitShown = isRed(peer.pixel(x, y));
        return exitShown;
    }));
}

// The overlays show the user's desktop around what is drawn on them, on a bare X server too: where no compositing
// manager blends them they are cut to their drawings, and a line on standard error says once that translucent ink
// then shows opaque. The screen's own pixels are what the user sees.
TEST_P(InkvaneX11, TheDesktopShowsAroundTheInk)
{
    XPeer peer;
    peer.openWindow(PixelRect::fromXYWH(600, 100, 500, 300), "paper"); // white
    inkvane::testing::AppProcess app(INKVANE_PROGRAM, home);
    ASSERT_TRUE(app.waitForLine("Showing drawing window Drawing Window 1 at fullscreen")) << app.output();
    ASSERT_TRUE(app.waitForLine("Window moved: Toolbar Window 1")) << app.output();
    xcb_window_t const toolbarId = peer.findWindow("Toolbar Window");
    ASSERT_TRUE(toolbarId);
    PixelRect toolbar;
    ASSERT_TRUE(eventually([&] {
        toolbar = peer.geometry(toolbarId);
        return toolbar.height() == 48 && std::abs(toolbar.x() - (1280 - toolbar.width()) / 2) <= 1;
    }));

    drawWithThePen(app, toolbar, "mousemove 700 250 mousedown 1 mousemove 800 250 mousemove 950 250 mouseup 1");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(eventually([&] {
        return isRed(peer.pixel(750, 250)) && peer.pixel(750, 200) == 0xFFFFFF && peer.pixel(750, 300) == 0xFFFFFF;
    })) << std::hex
        << peer.pixel(750, 250) << " " << peer.pixel(750, 200) << " " << peer.pixel(750, 300);

    char const* const line = "No compositing manager is running";
    if (GetParam() == Desktop::bare) {
        EXPECT_TRUE(app.waitForLine(line)) << app.output();
    }
    EXPECT_EQ(app.countLines(line), GetParam() == Desktop::bare ? 1u : 0u) << app.output();
}

// An overlay window destroyed by another program closes like one the user closed: the program ends with a line that
// says which window went.
TEST_P(InkvaneX11, AnOverlayDestroyedByAnotherProgramEndsTheProgram)
{
    inkvane::testing::AppProcess app(INKVANE_PROGRAM, home);
    ASSERT_TRUE(app.waitForLine("Showing drawing window Drawing Window 1 at fullscreen")) << app.output();
    XPeer peer;
    xcb_window_t const overlay = peer.findWindow("Drawing Window 0");
    ASSERT_TRUE(overlay);
    peer.destroy(overlay);
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(2)), 0) << app.output();
    EXPECT_TRUE(app.waitForLine("Window \"Drawing Window 0\" was destroyed by another program")) << app.output();
}

// The toolbar starts fitted to its buttons and centred at every display scale (Xft.dpi 144 and 192: 1.5 and 2 pixels
// per point), on either desktop.
class InkvaneScaleX11 : public ::testing::TestWithParam<std::tuple<Desktop, int>> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start(2560, 1440, std::get<0>(GetParam()))) << server.error();
        ASSERT_EQ(server.run("echo 'Xft.dpi: " + std::to_string(std::get<1>(GetParam())) + "' | xrdb -merge"), 0);
    }

    inkvane::testing::XvfbServer server;
    inkvane::testing::TemporaryFolder home;
};

INSTANTIATE_TEST_SUITE_P(DesktopsAndScales, InkvaneScaleX11,
    ::testing::Combine(::testing::Values(Desktop::bare, Desktop::managed), ::testing::Values(144, 192)),
    [](auto const& info) {
        return std::string(inkvane::testing::desktopName(std::get<0>(info.param))) + "Dpi"
            + std::to_string(std::get<1>(info.param));
    });

TEST_P(InkvaneScaleX11, TheToolbarStartsFittedAndCentred)
{
    double const scale = std::get<1>(GetParam()) / 96.0;
    inkvane::testing::AppProcess app(INKVANE_PROGRAM, home);
    ASSERT_TRUE(app.waitForLine("Window moved: Toolbar Window 1")) << app.output();
    XPeer peer;
    xcb_window_t const id = peer.findWindow("Toolbar Window");
    ASSERT_TRUE(id);
    PixelRect toolbar;
    EXPECT_TRUE(eventually([&] {
        toolbar = peer.geometry(id);
        return toolbar.height() == static_cast<int>(48 * scale)
            && std::abs(toolbar.x() - (2560 - toolbar.width()) / 2) <= 1
            && std::abs(toolbar.y() - (1440 - toolbar.height()) / 2) <= 1;
    })) << toolbar.x()
        << "," << toolbar.y() << " " << toolbar.width() << "x" << toolbar.height();
    EXPECT_GT(toolbar.width(), 400 * scale);
}

} // namespace
