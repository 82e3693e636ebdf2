// Glimpser against a real X server: helper windows of known colours and titles, made by the test's own client.
#include "glimpser.h"

#include "testing/xvfb_server.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace {

std::string lastError()
{
    std::unique_ptr<char, decltype(&std::free)> text(capture_get_error(), &std::free);
    return text.get();
}

// 0xAARRGGBB of the pixel at (x, y).
std::uint32_t pixel(CaptureFrame const* frame, int x, int y)
{
    std::uint32_t value;
    std::memcpy(&value, frame->data + static_cast<std::size_t>(y) * frame->stride + static_cast<std::size_t>(x) * 4, 4);
    return value;
}

// Each channel within 2 of the expected value (blending rounds).
::testing::AssertionResult near(std::uint32_t actual, std::uint32_t expected)
{
    for (int shift = 0; shift < 32; shift += 8) {
        int const a = (actual >> shift) & 0xFF, e = (expected >> shift) & 0xFF;
        if (std::abs(a - e) > 2)
            return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not 0x" << expected;
    }
    return ::testing::AssertionSuccess();
}

// A second X client that makes the windows the tests look at.
class HelperClient {
public:
    HelperClient()
        : m_c(xcb_connect(nullptr, nullptr))
    {
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        for (auto d = xcb_screen_allowed_depths_iterator(m_screen); d.rem && !m_argbVisual; xcb_depth_next(&d)) {
            if (d.data->depth == 32)
                m_argbVisual = xcb_depth_visuals_iterator(d.data).data->visual_id;
        }
        m_argbColormap = xcb_generate_id(m_c);
        xcb_create_colormap(m_c, XCB_COLORMAP_ALLOC_NONE, m_argbColormap, m_screen->root, m_argbVisual);
    }
    ~HelperClient() { xcb_disconnect(m_c); }

    struct Spec {
        int x, y, width, height;
        std::uint32_t pixel; // 0xRRGGBB, or premultiplied 0xAARRGGBB when argb
        bool argb = false;
        std::string title = {};
        std::string owner = {};
        bool mapped = true;
        bool overrideRedirect = false;
        std::optional<std::uint32_t> opacity = {}; // _NET_WM_WINDOW_OPACITY
        std::optional<std::int32_t> level = {}; // the level our own windows publish
        xcb_window_t parent = XCB_WINDOW_NONE; // the root when none
    };

    xcb_window_t window(Spec const& s)
    {
        xcb_window_t const w = xcb_generate_id(m_c);
        std::uint32_t const values[]
            = {s.pixel, 0, s.overrideRedirect ? 1u : 0u, s.argb ? m_argbColormap : m_screen->default_colormap};
        xcb_create_window(m_c, s.argb ? 32 : XCB_COPY_FROM_PARENT, w, s.parent ? s.parent : m_screen->root,
            static_cast<std::int16_t>(s.x), static_cast<std::int16_t>(s.y), static_cast<std::uint16_t>(s.width),
            static_cast<std::uint16_t>(s.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            s.argb ? m_argbVisual : m_screen->root_visual,
            XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP, values);
        if (s.opacity) {
            xcb_change_property(
                m_c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL, 32, 1, &*s.opacity);
        }
        if (s.level) {
            xcb_change_property(
                m_c, XCB_PROP_MODE_REPLACE, w, atom("_INKVANE_WINDOW_LEVEL"), XCB_ATOM_INTEGER, 32, 1, &*s.level);
        }
        if (!s.title.empty()) {
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                static_cast<std::uint32_t>(s.title.size()), s.title.data());
        }
        if (!s.owner.empty()) {
            std::string const wmClass = s.owner + '\0' + s.owner + '\0';
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
        }
        if (s.mapped)
            xcb_map_window(m_c, w);
        sync();
        return w;
    }

    // A client inside a frame, as a window manager reparents it: WM_STATE marks the client.
    void markAsClient(xcb_window_t w)
    {
        std::uint32_t const state[] = {1, XCB_WINDOW_NONE}; // NormalState
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, atom("WM_STATE"), atom("WM_STATE"), 32, 2, state);
        sync();
    }

    // Publishes a wallpaper of one colour the way desktop setters do.
    void setWallpaper(std::uint32_t rgb)
    {
        xcb_pixmap_t const pixmap = xcb_generate_id(m_c);
        xcb_create_pixmap(m_c, m_screen->root_depth, pixmap, m_screen->root, 16, 16);
        xcb_gcontext_t const gc = xcb_generate_id(m_c);
        xcb_create_gc(m_c, gc, pixmap, XCB_GC_FOREGROUND, &rgb);
        xcb_rectangle_t const all {0, 0, 16, 16};
        xcb_poly_fill_rectangle(m_c, pixmap, gc, 1, &all);
        xcb_change_window_attributes(m_c, m_screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
        xcb_change_property(
            m_c, XCB_PROP_MODE_REPLACE, m_screen->root, atom("_XROOTPMAP_ID"), XCB_ATOM_PIXMAP, 32, 1, &pixmap);
        xcb_clear_area(m_c, 0, m_screen->root, 0, 0, 0, 0);
        sync();
    }

    // A plain root colour with no published wallpaper.
    void setRootColour(std::uint32_t rgb)
    {
        xcb_delete_property(m_c, m_screen->root, atom("_XROOTPMAP_ID"));
        xcb_change_window_attributes(m_c, m_screen->root, XCB_CW_BACK_PIXEL, &rgb);
        xcb_clear_area(m_c, 0, m_screen->root, 0, 0, 0, 0);
        sync();
    }

    void sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

private:
    xcb_atom_t atom(char const* name)
    {
        auto* reply = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        xcb_atom_t const a = reply->atom;
        std::free(reply);
        return a;
    }

    xcb_connection_t* m_c;
    xcb_screen_t* m_screen = nullptr;
    xcb_visualid_t m_argbVisual = 0;
    xcb_colormap_t m_argbColormap = 0;
};

constexpr std::uint32_t kBlue = 0xFF0000FF;
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kHalfGreen = 0x80008000; // premultiplied

// One server per test program (the platform opens its connection once per process).
class GlimpserX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_server = new inkvane::testing::XvfbServer;
        ASSERT_TRUE(s_server->start(640, 480)) << s_server->error();
    }
    static void TearDownTestSuite()
    {
        capture_dispose();
        delete s_server;
    }
    void SetUp() override
    {
        ASSERT_EQ(capture_init(), 0) << lastError();
        m_helper.setWallpaper(kBlue & 0xFFFFFF);
    }

    static inline inkvane::testing::XvfbServer* s_server = nullptr;
    HelperClient m_helper;
};

} // namespace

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

TEST_F(GlimpserX11, WithoutAWallpaperTheRootShowsAndWindowsStandOnBlack)
{
    m_helper.setRootColour(0x00FF00);
    m_helper.window({10, 10, 100, 100, kRed & 0xFFFFFF});
    m_helper.window({200, 10, 100, 100, kHalfGreen, true});
    CaptureFrame* frame = capture_frame_ex(nullptr, 0);
    ASSERT_NE(frame, nullptr) << lastError();
    EXPECT_TRUE(near(pixel(frame, 500, 400), 0xFF00FF00)) << "the root's own pixels";
    EXPECT_TRUE(near(pixel(frame, 50, 50), kRed));
    EXPECT_TRUE(near(pixel(frame, 250, 50), 0xFF008000)) << "the root under a window is unknown: black";
}

TEST_F(GlimpserX11, TheDesktopImageIsTheMainDisplayAndStreamsCoverEveryDisplay)
{
    // The main display is the right half of the root.
    ASSERT_TRUE(s_server->setMonitors({{320, 0, 320, 480}, {0, 0, 320, 480}})) << s_server->error();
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
    ASSERT_TRUE(s_server->setMonitors({{0, 0, 640, 480}})) << s_server->error();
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
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(GLIMPSER_PROBE " " GLIMPSER_LIBRARY, "r"), pclose);
    std::string output;
    char line[128];
    while (pipe && fgets(line, sizeof line, pipe.get()))
        output += line;
    EXPECT_EQ(output,
        "layout 24 16 536 16\n"
        "init 0\n"
        "frame 640 480 2560 0xFF0000FF\n");
}
