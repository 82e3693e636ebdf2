#include "testing/app_process.hpp"
#include "testing/temporary_folder.hpp"
#include "testing/xvfb_server.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

// The geometry of the top-level window with exactly this title, read through xdotool.
std::optional<Geometry> windowGeometry(inkvane::testing::XvfbServer const& server, std::string const& title)
{
    fs::path const file = fs::temp_directory_path() / ("inkvane_geometry_" + std::to_string(getpid()));
    if (server.run("xdotool search --name '^" + title + "$' getwindowgeometry --shell > " + file.string()) != 0)
        return std::nullopt;
    Geometry g;
    FILE* in = std::fopen(file.c_str(), "r");
    char line[128];
    while (in && std::fgets(line, sizeof line, in)) {
        std::sscanf(line, "X=%d", &g.x);
        std::sscanf(line, "Y=%d", &g.y);
        std::sscanf(line, "WIDTH=%d", &g.width);
        std::sscanf(line, "HEIGHT=%d", &g.height);
    }
    if (in)
        std::fclose(in);
    fs::remove(file);
    return g;
}

// Runs the command (each run a round trip to the server) until it succeeds; a deadline only bounds a failure.
bool untilSucceeds(inkvane::testing::XvfbServer const& server, std::string const& command)
{
    auto const deadline = Clock::now() + std::chrono::seconds(30);
    while (server.run(command + " >/dev/null") != 0)
        if (Clock::now() > deadline)
            return false;
    return true;
}

class InkvaneX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start(2560, 1024)) << server.error();
        ASSERT_TRUE(server.setMonitors({{0, 0, 1280, 1024}, {1280, 0, 1280, 1024}})) << server.error();
    }

    inkvane::testing::XvfbServer server;
    inkvane::testing::TemporaryFolder home;
};

// The whole application under a two-monitor X server: the toolbar and one overlay window per display, a screenshot
// hotkey that lands a PNG in the user's pictures, a pen stroke dragged on an overlay window, and the pen's options
// dialog; a display change reaches the overlay windows through the toolbar.
TEST_F(InkvaneX11, StartsTakesAScreenshotDrawsOpensOptionsAndFollowsTheDisplays)
{
    inkvane::testing::AppProcess app(INKVANE_PROGRAM, home);
    ASSERT_TRUE(app.waitForLine("[Main] Creating 2 drawing windows at startup")) << app.output();
    ASSERT_TRUE(app.waitForLine("[Main] Created drawing window for display 1")) << app.output();
    ASSERT_TRUE(app.waitForLine("Showing drawing window Drawing Window 1 at fullscreen")) << app.output();
    // The toolbar's first fit ends by centring it.
    ASSERT_TRUE(app.waitForLine("Window moved: Toolbar Window 1")) << app.output();

    auto const toolbar = windowGeometry(server, "Toolbar Window");
    ASSERT_TRUE(toolbar) << "no toolbar window";
    EXPECT_GT(toolbar->width, toolbar->height) << "a new toolbar is a row";
    auto const overlay0 = windowGeometry(server, "Drawing Window 0");
    auto const overlay1 = windowGeometry(server, "Drawing Window 1");
    ASSERT_TRUE(overlay0 && overlay1) << "an overlay window is missing";
    EXPECT_EQ(overlay0->width, 1280);
    EXPECT_EQ(overlay1->x, 1280);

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
    ASSERT_EQ(server.run("xdotool mousemove " + std::to_string(toolbar->x + 58) + " " + std::to_string(toolbar->y + 24)
                  + " click 1"),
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
    ASSERT_EQ(server.run("xdotool mousemove " + std::to_string(toolbar->x + 82) + " " + std::to_string(toolbar->y + 24)
                  + " click 1"),
        0);
    ASSERT_TRUE(app.waitForLine("[Toolbar] Dialog window for Tools.draw added to pool", beforeDialog)) << app.output();
    ASSERT_TRUE(app.waitForLine("[DDDDIALOGGGGG] setalpha 1", beforeDialog)) << app.output();
    auto const dialog = windowGeometry(server, "Tool Options");
    ASSERT_TRUE(dialog) << "no dialog window";
    EXPECT_EQ(dialog->y, toolbar->y + toolbar->height + 16);
    EXPECT_LE(dialog->width, 250);

    // One display less: the toolbar hands the change on, and the second overlay window goes.
    std::size_t const beforeDisplays = app.lineCount();
    ASSERT_TRUE(server.setMonitors({{0, 0, 2560, 1024}})) << server.error();
    ASSERT_TRUE(app.waitForLine("displays: (DisplayInfo(id: ", beforeDisplays)) << app.output();
    ASSERT_TRUE(app.waitForLine("drawing windows: ([Rect.fromLTRB(0.0, 0.0, 0.0, 0.0), Drawing Window 0, 0], "
                                "[Rect.fromLTRB(0.0, 0.0, 0.0, 0.0), Drawing Window 1, 1])",
        beforeDisplays))
        << app.output();
    EXPECT_TRUE(app.waitForLine("Destroying orphan window for display 1", beforeDisplays)) << app.output();
}

} // namespace
