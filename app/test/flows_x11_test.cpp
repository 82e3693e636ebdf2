#include "testing/app_process.hpp"
#include "testing/temporary_folder.hpp"
#include "testing/x_peer.hpp"
#include "testing/xtest_client.hpp"
#include "testing/xvfb_server.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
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

INSTANTIATE_TEST_SUITE_P(Desktops, FlowsX11, ::testing::Values(Desktop::bare, Desktop::managed),
    [](auto const& info) { return std::string(inkvane::testing::desktopName(info.param)); });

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
    peer.click(toolbar->x + 82, toolbar->y + 24);
    ASSERT_TRUE(app.waitForLine("[DDDDIALOGGGGG] setalpha 1", from)) << app.output();
    auto const dialog = server.windowGeometry("Tool Options");
    ASSERT_TRUE(dialog);
    EXPECT_NEAR(dialog->x + dialog->width / 2.0, toolbar->x + 60, 1.0);
    EXPECT_EQ(dialog->y, toolbar->y + toolbar->height + 16);

    // The text tool: the sixth tool button (8 padding, the 36-point cursor button, four 52.5-point tool buttons).
    from = app.lineCount();
    peer.click(toolbar->x + 268, toolbar->y + 24);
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
    peer.click(toolbar->x + toolbar->width - 24, toolbar->y + 24);
    EXPECT_EQ(app.waitForExit(20s), 0) << app.output();
}

} // namespace
