// Glimpser against a real X server: helper windows of known colours and titles, made by the test's own client.
#include "glimpser_x11_fixture.hpp"

#include "testing/command_output.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

using namespace inkvane::glimpser_test;
using inkvane::PixelRect;

TEST_F(GlimpserX11, DesktopImageBlendsTranslucentWindowsOverTheWallpaper)
{
    m_helper.window({10, 10, 100, 100, kRed & 0xFFFFFF});
    m_helper.window({60, 10, 100, 100, kHalfGreen, true});
    CaptureFrame* frame = capture_frame_ex(nullptr, 0);
    ASSERT_NE(frame, nullptr) << lastError();
    EXPECT_EQ(frame->width, 640);
    EXPECT_EQ(frame->height, 480);
    EXPECT_EQ(frame->stride, 640 * 4);
    struct Probe {
        char const* what;
        int x, y;
        std::uint32_t expected;
    };
    Probe const probes[] = {
        {"wallpaper", 500, 400, kBlue},
        {"opaque window", 30, 50, kRed},
        {"half green over red", 80, 50, 0xFF7F8000},
        {"half green over wallpaper", 140, 50, 0xFF00807F},
    };
    for (auto const& p : probes)
        EXPECT_TRUE(near(pixel(frame, p.x, p.y), p.expected)) << p.what;
}

TEST_F(GlimpserX11, DesktopCapturesOfOneSizeReuseOneSegmentSharedWithTheServer)
{
    // The memory that the server writes a capture into is mapped from a file of that name.
    auto const sharedMappings = [] {
        std::ifstream maps("/proc/self/maps");
        int count = 0;
        for (std::string line; std::getline(maps, line);)
            count += line.find("inkvane-capture") != std::string::npos;
        return count;
    };
    for (int shot = 1; shot <= 3; ++shot) {
        CaptureFrame* frame = capture_frame_ex(nullptr, 0);
        ASSERT_NE(frame, nullptr) << lastError();
        EXPECT_TRUE(near(pixel(frame, 500, 400), kBlue)) << "shot " << shot;
        capture_dispose();
        EXPECT_EQ(sharedMappings(), 1) << "shot " << shot << ": one segment, made once and kept after disposal";
        ASSERT_EQ(capture_init(), 0) << lastError();
    }
}

TEST_F(GlimpserX11, OtherClientsGoOnOnceADesktopImageIsTaken)
{
    ASSERT_NE(capture_frame_ex(nullptr, 0), nullptr) << lastError();
    // The server, held by the capture, is let go: another client's window comes and shows in the next image.
    m_helper.window({10, 10, 50, 50, kRed & 0xFFFFFF});
    CaptureFrame* frame = capture_frame_ex(nullptr, 0);
    ASSERT_NE(frame, nullptr) << lastError();
    EXPECT_TRUE(near(pixel(frame, 30, 30), kRed));
}

TEST_F(GlimpserX11, WithoutAWallpaperWindowsStandOnTheRootColour)
{
    m_helper.setRootColour(0xFF00FF);
    m_helper.window({10, 10, 100, 100, kRed & 0xFFFFFF});
    m_helper.window({200, 10, 100, 100, kHalfGreen, true});
    CaptureFrame* frame = capture_frame_ex(nullptr, 0);
    ASSERT_NE(frame, nullptr) << lastError();
    EXPECT_TRUE(near(pixel(frame, 500, 400), 0xFFFF00FF)) << "the root's own pixels";
    EXPECT_TRUE(near(pixel(frame, 50, 50), kRed));
    EXPECT_TRUE(near(pixel(frame, 250, 50), 0xFF7F807F)) << "half green over the root's colour";
}

TEST_F(GlimpserX11, TheDesktopImageIsTheMainDisplayAndStreamsCoverEveryDisplay)
{
    // The main display is the right half of the root.
    ASSERT_TRUE(s_server->setMonitors({PixelRect::fromXYWH(320, 0, 320, 480), PixelRect::fromXYWH(0, 0, 320, 480)}))
        << s_server->error();
    xcb_window_t const red = m_helper.window({330, 10, 20, 20, kRed & 0xFFFFFF});
    m_helper.window({10, 10, 20, 20, 0xFFFF00});
    CaptureFrame* frame = capture_frame_ex(nullptr, 0);
    ASSERT_NE(frame, nullptr) << lastError();
    EXPECT_EQ(frame->width, 320);
    EXPECT_TRUE(near(pixel(frame, 15, 15), kRed)) << "root x 330 is x 10 of the main display";

    std::int64_t const nothing = 0x7FFFFFF;
    ExcludeList const list {&nothing, 1};
    frame = capture_frame_ex(&list, 0);
    ASSERT_NE(frame, nullptr) << lastError();
    EXPECT_EQ(frame->width, 640) << "both displays, the left one at a negative origin";
    EXPECT_TRUE(near(pixel(frame, 15, 15), 0xFFFFFF00));
    EXPECT_TRUE(near(pixel(frame, 335, 15), kRed));
    WindowInfo* info = capture_get_window_info(red);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->left, 10) << "window bounds start at the main display's corner";
    ASSERT_TRUE(s_server->setMonitors({PixelRect::fromXYWH(0, 0, 640, 480)})) << s_server->error();
}

TEST_F(GlimpserX11, ExcludedWindowsAreLeftOutOfTheStreamCapture)
{
    xcb_window_t const red = m_helper.window({10, 10, 100, 100, kRed & 0xFFFFFF});
    struct Case {
        char const* what;
        std::vector<std::int64_t> ids;
        std::uint32_t expected;
    };
    Case const cases[] = {
        {"excluded", {red}, kBlue},
        {"an id of no window", {0x7FFFFFF}, kRed},
        {"an id past 32 bits that would truncate onto the window", {(1LL << 32) + red}, kRed},
    };
    for (auto const& c : cases) {
        ExcludeList const list {c.ids.data(), static_cast<std::int32_t>(c.ids.size())};
        CaptureFrame* frame = capture_frame_ex(&list, 0);
        ASSERT_NE(frame, nullptr) << c.what << ": " << lastError();
        EXPECT_EQ(frame->width, 640) << c.what;
        EXPECT_TRUE(near(pixel(frame, 50, 50), c.expected)) << c.what;
    }
}

TEST_F(GlimpserX11, WindowImageShowsItsOwnPixelsUnderOtherWindows)
{
    xcb_window_t const covered = m_helper.window({10, 10, 100, 80, kRed & 0xFFFFFF});
    xcb_window_t const translucent = m_helper.window({200, 10, 50, 50, kHalfGreen, true});
    m_helper.window({0, 0, 300, 200, 0xFFFF00});
    CaptureFrame* frame = capture_window(covered);
    ASSERT_NE(frame, nullptr) << lastError();
    EXPECT_EQ(frame->width, 100);
    EXPECT_EQ(frame->height, 80);
    EXPECT_TRUE(near(pixel(frame, 0, 0), kRed));
    EXPECT_TRUE(near(pixel(frame, 99, 79), kRed));
    frame = capture_window(translucent);
    ASSERT_NE(frame, nullptr) << lastError();
    EXPECT_TRUE(near(pixel(frame, 25, 25), kHalfGreen)) << "the window's own alpha, not blended";
}

TEST_F(GlimpserX11, WindowListRunsFrontToBackWithTitlesAndOwners)
{
    xcb_window_t const alpha = m_helper.window({10, 20, 100, 50, 0x808080, false, "Alpha", "AlphaApp"});
    xcb_window_t const beta = m_helper.window({50, 60, 200, 100, 0x808080, false, "Beta", "BetaApp"});
    xcb_window_t const hidden = m_helper.window({0, 0, 10, 10, 0, false, "Hidden", "HiddenApp", false});
    xcb_window_t const toolbar = m_helper.window({0, 0, 640, 40, 0, false, "Toolbar Window", "Inkvane"});
    m_helper.window({300, 300, 10, 10, 0, false, "Drawing Window 0", "Inkvane"});
    m_helper.window({300, 300, 10, 10, 0, false, "a menu", "MenuApp", true, true});
    m_helper.window({300, 300, 10, 10, 0, false, "a clear window", "ClearApp", true, false, 0u});
    m_helper.window({300, 300, 10, 10, 0, false, "a floating window", "FloatApp", true, false, {}, 3});
    // 100 two-byte and 20 three-byte characters: 260 bytes, cut back to 254 so no character is split.
    std::string longTitle;
    for (int i = 0; i < 100; ++i)
        longTitle += "\xC3\xA9";
    for (int i = 0; i < 20; ++i)
        longTitle += "\xE2\x82\xAC";
    xcb_window_t const gamma = m_helper.window({400, 300, 50, 40, 0x808080, false, longTitle, "GammaApp"});

    WindowList* list = capture_enum_windows();
    ASSERT_NE(list, nullptr) << lastError();
    ASSERT_EQ(list->count, 3);
    EXPECT_EQ(list->capacity, 3);
    struct Expected {
        xcb_window_t id;
        char const* owner;
        int left, top, right, bottom;
    };
    Expected const expected[] = {{gamma, "GammaApp", 400, 300, 450, 340}, {beta, "BetaApp", 50, 60, 250, 160},
        {alpha, "AlphaApp", 10, 20, 110, 70}};
    for (int i = 0; i < 3; ++i) {
        auto const& w = list->windows[i];
        auto const& e = expected[i];
        EXPECT_EQ(w.hwnd, e.id) << i;
        EXPECT_STREQ(w.className, e.owner) << i;
        EXPECT_EQ((std::vector<int> {w.left, w.top, w.right, w.bottom}),
            (std::vector<int> {e.left, e.top, e.right, e.bottom}));
    }
    EXPECT_STREQ(list->windows[1].title, "Beta");
    EXPECT_EQ(std::string(list->windows[0].title), longTitle.substr(0, 254));

    // One window by number: no visibility test.
    WindowInfo* info = capture_get_window_info(toolbar);
    ASSERT_NE(info, nullptr) << lastError();
    EXPECT_STREQ(info->title, "Toolbar Window");
    info = capture_get_window_info(hidden);
    ASSERT_NE(info, nullptr) << lastError();
    EXPECT_STREQ(info->className, "HiddenApp");
    EXPECT_EQ(capture_enum_windows(), list);
    EXPECT_EQ(info->hwnd, 0) << "a new enumeration clears the window record";
}

TEST_F(GlimpserX11, FramedClientsAreNamedByTheClientAndDrawnWithTheirFrame)
{
    xcb_window_t const frame = m_helper.window({20, 30, 200, 120, 0x202020});
    xcb_window_t const client
        = m_helper.window({0, 20, 200, 100, kRed & 0xFFFFFF, false, "Editor", "EditorApp", true, false, {}, {}, frame});
    m_helper.markAsClient(client);

    WindowList* list = capture_enum_windows();
    ASSERT_NE(list, nullptr) << lastError();
    ASSERT_EQ(list->count, 1);
    EXPECT_EQ(list->windows[0].hwnd, client);
    EXPECT_STREQ(list->windows[0].title, "Editor");
    EXPECT_EQ((std::vector<int> {
                  list->windows[0].left, list->windows[0].top, list->windows[0].right, list->windows[0].bottom}),
        (std::vector<int> {20, 30, 220, 150}))
        << "the frame's bounds";
    WindowInfo* hit = capture_window_from_point(25, 35);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->hwnd, client);

    CaptureFrame* image = capture_window(client);
    ASSERT_NE(image, nullptr) << lastError();
    EXPECT_EQ(image->height, 120);
    EXPECT_TRUE(near(pixel(image, 5, 5), 0xFF202020)) << "the frame's title bar";
    EXPECT_TRUE(near(pixel(image, 5, 60), kRed));

    std::int64_t const id = client;
    ExcludeList const exclude {&id, 1};
    CaptureFrame* desktop = capture_frame_ex(&exclude, 0);
    ASSERT_NE(desktop, nullptr) << lastError();
    EXPECT_TRUE(near(pixel(desktop, 25, 35), kBlue)) << "excluding the client leaves out its frame";
}

TEST_F(GlimpserX11, WindowFromPointFindsTheFrontVisibleWindow)
{
    xcb_window_t const alpha = m_helper.window({10, 20, 100, 50, 0x808080, false, "Alpha", "AlphaApp"});
    xcb_window_t const beta = m_helper.window({50, 60, 200, 100, 0x808080, false, "Beta", "BetaApp"});
    m_helper.window({0, 0, 640, 40, 0, false, "Toolbar Window", "Inkvane"});
    struct Case {
        int x, y;
        xcb_window_t expected; // 0: no window
    };
    Case const cases[] = {
        {60, 65, beta}, // both: the front one
        {10, 45, alpha}, // on the left edge
        {60, 30, alpha}, // under the system's own toolbar
        {110, 45, 0}, // on alpha's right edge
        {300, 300, 0},
    };
    ASSERT_EQ(capture_get_window_info(-1), nullptr);
    for (auto const& c : cases) {
        WindowInfo* info = capture_window_from_point(c.x, c.y);
        if (c.expected == 0) {
            EXPECT_EQ(info, nullptr) << c.x << "," << c.y;
            EXPECT_EQ(lastError(), "Window not found") << "no hit leaves the text";
        } else {
            ASSERT_NE(info, nullptr) << c.x << "," << c.y;
            EXPECT_EQ(info->hwnd, c.expected) << c.x << "," << c.y;
        }
    }
}

TEST_F(GlimpserX11, PlainCProgramLoadsTheLibraryAlone)
{
    std::string const output = inkvane::testing::outputOf(GLIMPSER_PROBE " " GLIMPSER_LIBRARY);
    EXPECT_EQ(output,
        "layout 24 16 536 16\n"
        "init 0\n"
        "frame 640 480 2560 0xFF0000FF\n");
}
