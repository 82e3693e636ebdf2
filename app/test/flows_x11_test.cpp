#include "logic/window_v2/services/test/x11_pictures.hpp"
#include "testing/desktop_test.hpp"
#include "testing/app_process.hpp"
#include "testing/temporary_folder.hpp"
#include "testing/x_peer.hpp"
#include "testing/xtest_client.hpp"
#include "testing/xvfb_server.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using inkvane::PixelRect;
using inkvane::testing::AppProcess;
using inkvane::testing::Desktop;

// The width and height in a PNG file's header.
std::pair<int, int> pngSize(fs::path const& file)
{
    std::ifstream in(file, std::ios::binary);
    unsigned char header[24] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    auto word = [&](int at) { return header[at] << 24 | header[at + 1] << 16 | header[at + 2] << 8 | header[at + 3]; };
    return {word(16), word(20)};
}

class FlowsX11 : public ::testing::TestWithParam<Desktop> {
protected:
    void SetUp() override { ASSERT_TRUE(server.start(1280, 800, GetParam())) << server.error(); }

    inkvane::testing::XvfbServer server;
    inkvane::testing::TemporaryFolder home;
};

INSTANTIATE_TEST_SUITE_P(
    Desktops, FlowsX11, ::testing::Values(Desktop::bare, Desktop::managed), inkvane::testing::desktopParamName);

// What a user does in the first minutes, with the program as shipped: a tool's options beside its button, a text box
// typed and committed, a region
// selection saved at its size, a selection ended with Escape, and the exit button ending the program with status 0.
TEST_P(FlowsX11, TextBoxRegionEscapeAndExit)
{
    AppProcess app(INKVANE_PROGRAM, home);
    ASSERT_TRUE(app.waitForLine("Showing drawing window Drawing Window 0 at fullscreen")) << app.output();
    ASSERT_TRUE(app.waitForLine("Window moved: Toolbar Window 1")) << app.output();
    auto const toolbar = server.windowGeometry("Toolbar Window");
    ASSERT_TRUE(toolbar);
    inkvane::testing::PeerClient peer;

    // The pen's options open beside its button: centred under it (the button's 32-point icon part starts 44 points
    // into the toolbar), 16 points below the toolbar.
    std::size_t from = app.lineCount();
    peer.click(toolbar->x() + 82, toolbar->y() + 24);
    ASSERT_TRUE(app.waitForLine("[DDDDIALOGGGGG] setalpha 1", from)) << app.output();
    auto const dialog = server.windowGeometry("Tool Options");
    ASSERT_TRUE(dialog);
    EXPECT_NEAR(dialog->x() + dialog->width() / 2.0, toolbar->x() + 60, 1.0);
    EXPECT_EQ(dialog->y(), toolbar->y() + toolbar->height() + 16);

    // The text tool: the sixth tool button (8 padding, the 36-point cursor button, four 52.5-point tool buttons).
    from = app.lineCount();
    peer.click(toolbar->x() + 268, toolbar->y() + 24);
    ASSERT_TRUE(app.waitForLine("[WindowV2State] setTool: Tools.text", from)) << app.output();
    ASSERT_TRUE(app.waitForLine("setIgnoresMouseEvents called successfully", from)) << app.output();
    // The tool change shows the overlay window again; the click must find it mapped.
    ASSERT_TRUE(app.waitForLine("Showing drawing window Drawing Window 0 at fullscreen", from)) << app.output();
    auto const deadline = std::chrono::steady_clock::now() + 20s;
    while (server.run("xdotool search --onlyvisible --name '^Drawing Window 0$' >/dev/null") != 0)
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the overlay window is not shown again";
    from = app.lineCount();
    peer.click(300, 200);
    ASSERT_TRUE(app.waitForLine("[DrawingWindow] onPointerDown - TEXT TOOL at global: Offset(300.0, 200.0)", from))
        << app.output();
    // The text box takes the keyboard once it is laid out; keys typed before then still go to the toolbar, which the
    // first click gave the keyboard.
    inkvane::testing::XPeer desktop;
    ASSERT_TRUE(inkvane::testing::eventually([&] {
        xcb_window_t const overlay = desktop.findWindow("Drawing Window 0");
        return overlay && desktop.inputFocus() == overlay;
    })) << "the text box did not take the keyboard\n"
        << app.output();
    ASSERT_EQ(server.run("xdotool type --delay 20 'Hello'"), 0);
    peer.tap({}, XK_Return);
    EXPECT_TRUE(app.waitForLine("[DrawingWindow] StrokeStore changed - strokes: 1", from)) << app.output();

    // A region of 300 x 150 in the interactive mode.
    from = app.lineCount();
    peer.pressHotkey(2);
    ASSERT_TRUE(app.waitForLine("[Main] Mode 2: Tool mode active", from)) << app.output();
    peer.movePointer(100, 500);
    peer.pressButton();
    peer.movePointer(250, 580);
    peer.movePointer(400, 650);
    peer.releaseButton();
    ASSERT_TRUE(app.waitForLine("[ScreenshotService] Cropped screenshot saved: ", from)) << app.output();
    std::vector<fs::path> pictures;
    for (auto const& entry : fs::directory_iterator(home.path() / "Pictures" / "Inkvane"))
        pictures.push_back(entry.path());
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pngSize(pictures[0]), (std::pair {300, 150}));

    // Escape in the overlay window ends the immediate mode's selection.
    from = app.lineCount();
    peer.pressHotkey(5);
    ASSERT_TRUE(app.waitForLine("[Main] Mode 5: Ready for selection", from)) << app.output();
    peer.tap({}, XK_Escape);
    EXPECT_TRUE(app.waitForLine("[KeyboardHandler] Keyboard shortcut: Cancel screenshot mode", from)) << app.output();
    EXPECT_TRUE(app.waitForLine("[WindowV2State] setTool: Tools.cursor", from)) << app.output();

    // The exit button, the toolbar's last.
    peer.click(toolbar->x() + toolbar->width() - 24, toolbar->y() + 24);
    EXPECT_EQ(app.waitForExit(20s), 0) << app.output();
}

// A window's own pixels (0xRRGGBB, row by row), as the X server holds them.
std::vector<std::uint32_t> pixelsOf(xcb_connection_t* c, xcb_window_t window, int width, int height)
{
    auto pixels = inkvane::testing::readPixels(c, window, 0, 0, width, height).words;
    for (auto& pixel : pixels)
        pixel &= 0xFFFFFF;
    return pixels;
}

// Whether the picture holds the pixels of a width-wide rectangle with its corner at (left, top), give or take slack
// pixels in each direction.
bool holdsAt(inkvane::testing_support::PngSummary const& png, std::vector<std::uint32_t> const& pixels, int width,
    int left, int top, int slack)
{
    if (pixels.empty() || width <= 0)
        return false;
    int const height = int(pixels.size()) / width;
    auto const matches = [&](int x0, int y0) {
        if (x0 < 0 || y0 < 0 || x0 + width > png.width || y0 + height > png.height)
            return false;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (png.pixels[std::size_t((y0 + y) * png.width + x0 + x)] != pixels[std::size_t(y * width + x)])
                    return false;
        return true;
    };
    for (int dy = -slack; dy <= slack; ++dy)
        for (int dx = -slack; dx <= slack; ++dx)
            if (matches(left + dx, top + dy))
                return true;
    return false;
}

// Three monitors of 800 x 600: the main one, one left of it and one below it, so that the desktop's corner is not the
// main display's; at one and at two pixels per point (Xft.dpi 96 and 192).
class WindowPicksX11 : public ::testing::TestWithParam<std::tuple<Desktop, int>> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start(1600, 1200, std::get<0>(GetParam()))) << server.error();
        ASSERT_TRUE(server.setMonitors({PixelRect::fromXYWH(800, 0, 800, 600), PixelRect::fromXYWH(0, 0, 800, 600),
            PixelRect::fromXYWH(800, 600, 800, 600)}))
            << server.error();
        ASSERT_EQ(server.run("echo 'Xft.dpi: " + std::to_string(std::get<1>(GetParam())) + "' | xrdb -merge"), 0);
    }

    // The screenshots saved so far.
    std::set<fs::path> pictures() const
    {
        std::set<fs::path> found;
        fs::path const folder = home.path() / "Pictures" / "Inkvane";
        if (fs::exists(folder))
            for (auto const& entry : fs::directory_iterator(folder))
                if (!entry.path().filename().string().starts_with("."))
                    found.insert(entry.path());
        return found;
    }

    inkvane::testing::XvfbServer server;
    inkvane::testing::TemporaryFolder home;
};

INSTANTIATE_TEST_SUITE_P(DesktopsAndScales, WindowPicksX11,
    ::testing::Combine(::testing::Values(Desktop::bare, Desktop::managed), ::testing::Values(96, 192)),
    [](auto const& info) {
        return std::string(inkvane::testing::desktopName(std::get<0>(info.param))) + "Dpi"
            + std::to_string(std::get<1>(info.param));
    });

// A window clicked in the interactive and in the immediate mode is saved as exactly its own pixels, on the display
// left of the main one and on the one below it.
TEST_P(WindowPicksX11, AClickedWindowIsSavedAsItsOwnPixelsOnEveryDisplay)
{
    AppProcess app(INKVANE_PROGRAM, home);
    ASSERT_TRUE(app.waitForLine("Showing drawing window Drawing Window 2 at fullscreen")) << app.output();
    ASSERT_TRUE(app.waitForLine("Window moved: Toolbar Window 1")) << app.output();
    inkvane::testing::XPeer desktop;
    struct Picked {
        char const* title;
        PixelRect at;
        std::uint32_t colour;
    };
    Picked const windows[] {
        {"Left notes", PixelRect::fromXYWH(150, 200, 300, 160), 0xCC3333},
        {"Lower notes", PixelRect::fromXYWH(1000, 800, 240, 180), 0x3366CC},
    };
    std::vector<xcb_window_t> opened;
    for (auto const& w : windows)
        opened.push_back(desktop.openWindow(w.at, w.title, w.colour));
    inkvane::testing::PeerClient peer;
    for (int mode : {2, 5}) {
        for (std::size_t i = 0; i < std::size(windows); ++i) {
            Picked const& w = windows[i];
            SCOPED_TRACE(std::string("mode ") + std::to_string(mode) + ", " + w.title);
            // Where the window is now: a window manager may have framed it, and the frame is what is picked.
            xcb_window_t const picked = desktop.topLevel(opened[i]);
            auto const at = desktop.geometry(picked);
            std::size_t const from = app.lineCount();
            auto const before = pictures();
            peer.pressHotkey(mode);
            char const* const ready
                = mode == 2 ? "[Main] Mode 2: Tool mode active" : "[Main] Mode 5: Ready for selection";
            ASSERT_TRUE(app.waitForLine(ready, from)) << app.output();
            // The hotkey showed the overlay windows again; the pointer is moved over the window until it is framed.
            std::string const hovered = std::string("[ScreenshotService] Hovered window: ") + w.title;
            bool framed = false;
            for (int step = 0; step < 100 && !framed; ++step) {
                peer.movePointer(at.x() + at.width() / 2 + step % 2, at.y() + at.height() / 2);
                framed = app.waitForLine(hovered, from, 100ms);
            }
            ASSERT_TRUE(framed) << app.output();
            peer.click(at.x() + at.width() / 2, at.y() + at.height() / 2);
            ASSERT_TRUE(app.waitForLine("[ScreenshotService] Window captured (", from)) << app.output();
            auto after = pictures();
            for (auto const& old : before)
                after.erase(old);
            ASSERT_EQ(after.size(), 1u);
            auto const png = inkvane::testing_support::readPng(*after.begin());
            // The picture is the frame, which a window manager draws as it likes (lit while focused); inside it the
            // window's own pixels, whole. A frame edge between two pixels at two pixels per point is cut at a whole
            // point, a pixel in or out.
            int const slack = std::get<1>(GetParam()) / 96 - 1;
            EXPECT_NEAR(png.width, at.width(), slack);
            EXPECT_NEAR(png.height, at.height(), slack);
            auto const own = desktop.geometry(opened[i]);
            bool const found = holdsAt(png, pixelsOf(desktop.xcb(), opened[i], own.width(), own.height()), own.width(),
                own.x() - at.x(), own.y() - at.y(), slack);
            EXPECT_TRUE(found) << "the window's own pixels are not in the picture at its place";
            ASSERT_TRUE(app.waitForLine("[WindowV2State] setTool: Tools.cursor", from)) << app.output();
        }
    }
}

} // namespace
