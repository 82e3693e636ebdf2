// Glimpser's composited desktop image (capture_frame_ex) of a 3840x2160 screen showing a desktop wallpaper, beside
// the plain GetImage of the root window, in one run on one private Xvfb server.
#include "glimpser.h"

#include "bench/common/desktop_fixture.hpp"

#include "testing/xvfb_server.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <png.h>
#include <xcb/xcb.h>

namespace {

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;

xcb_connection_t* g_client = nullptr; // the bench's own X client: wallpaper, overlay, plain GetImage
xcb_screen_t* g_screen = nullptr;
std::vector<std::uint8_t> g_wallpaper; // BGRA, as loaded

xcb_atom_t atom(char const* name)
{
    auto* r = xcb_intern_atom_reply(
        g_client, xcb_intern_atom(g_client, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t const a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

void sync() { std::free(xcb_get_input_focus_reply(g_client, xcb_get_input_focus(g_client), nullptr)); }

// Loads the PNG as BGRA words (the X server's 32-bit pixel layout) and publishes it as the root's wallpaper.
bool setWallpaper(char const* path)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path))
        return false;
    image.format = PNG_FORMAT_BGRA;
    std::vector<std::uint8_t>& pixels = g_wallpaper;
    pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return false;
    int const w = static_cast<int>(image.width), h = static_cast<int>(image.height);
    xcb_pixmap_t const pixmap = xcb_generate_id(g_client);
    xcb_create_pixmap(g_client, g_screen->root_depth, pixmap, g_screen->root, static_cast<std::uint16_t>(w),
        static_cast<std::uint16_t>(h));
    xcb_gcontext_t const gc = xcb_generate_id(g_client);
    xcb_create_gc(g_client, gc, pixmap, 0, nullptr);
    constexpr int kRows = 32; // a strip per request keeps each under the server's request size
    for (int y = 0; y < h; y += kRows) {
        int const rows = std::min(kRows, h - y);
        xcb_put_image(g_client, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<std::uint16_t>(w),
            static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(y), 0, g_screen->root_depth,
            static_cast<std::uint32_t>(w * rows * 4), pixels.data() + static_cast<std::size_t>(y) * w * 4);
    }
    xcb_change_window_attributes(g_client, g_screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_change_property(
        g_client, XCB_PROP_MODE_REPLACE, g_screen->root, atom("_XROOTPMAP_ID"), XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    xcb_clear_area(g_client, 0, g_screen->root, 0, 0, 0, 0);
    sync();
    return true;
}

// A full-screen, nearly clear ARGB window with one translucent band, like an annotation overlay.
void mapOverlay()
{
    xcb_visualid_t visual = 0;
    for (auto d = xcb_screen_allowed_depths_iterator(g_screen); d.rem && !visual; xcb_depth_next(&d)) {
        if (d.data->depth == 32)
            visual = xcb_depth_visuals_iterator(d.data).data->visual_id;
    }
    xcb_colormap_t const colormap = xcb_generate_id(g_client);
    xcb_create_colormap(g_client, XCB_COLORMAP_ALLOC_NONE, colormap, g_screen->root, visual);
    xcb_window_t const overlay = xcb_generate_id(g_client);
    std::uint32_t const values[] = {0, 0, colormap};
    xcb_create_window(g_client, 32, overlay, g_screen->root, 0, 0, kWidth, kHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        visual, XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_COLORMAP, values);
    xcb_map_window(g_client, overlay);
    xcb_gcontext_t const gc = xcb_generate_id(g_client);
    std::uint32_t const band = 0x80800000; // half-transparent red, premultiplied
    xcb_create_gc(g_client, gc, overlay, XCB_GC_FOREGROUND, &band);
    xcb_rectangle_t const rect {200, 900, 3000, 200};
    xcb_poly_fill_rectangle(g_client, overlay, gc, 1, &rect);
    sync();
}

void captureFrame(benchmark::State& state)
{
    for (auto _ : state) {
        CaptureFrame* frame = capture_frame_ex(nullptr, 0);
        if (!frame) {
            state.SkipWithError("capture_frame_ex failed");
            break;
        }
        benchmark::DoNotOptimize(frame->data[0]);
    }
}

void BM_RootGetImage(benchmark::State& state)
{
    for (auto _ : state) {
        auto* reply = xcb_get_image_reply(g_client,
            xcb_get_image(g_client, XCB_IMAGE_FORMAT_Z_PIXMAP, g_screen->root, 0, 0, kWidth, kHeight, ~0u), nullptr);
        if (!reply) {
            state.SkipWithError("GetImage failed");
            break;
        }
        benchmark::DoNotOptimize(xcb_get_image_data(reply)[0]);
        std::free(reply);
    }
}

void BM_CaptureFrameEx(benchmark::State& state) { captureFrame(state); }

void BM_CaptureFrameExWithOverlay(benchmark::State& state)
{
    static bool const mapped = (mapOverlay(), true);
    benchmark::DoNotOptimize(mapped);
    captureFrame(state);
}

BENCHMARK(BM_RootGetImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CaptureFrameEx)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CaptureFrameExWithOverlay)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    inkvane::testing::XvfbServer server;
    if (!server.start(kWidth, kHeight)) {
        std::fprintf(stderr, "bench_capture: %s\n", server.error().c_str());
        return 1;
    }
    g_client = xcb_connect(nullptr, nullptr);
    g_screen = xcb_setup_roots_iterator(xcb_get_setup(g_client)).data;
    std::string const& desktop = inkvane::bench::desktopFixture("bench_capture");
    if (!setWallpaper(desktop.c_str())) {
        std::fprintf(stderr, "bench_capture: cannot load %s\n", desktop.c_str());
        return 1;
    }
    if (capture_init() != 0) {
        std::fprintf(stderr, "bench_capture: capture_init failed\n");
        return 1;
    }
    // A figure for a wrong image is worth nothing: the capture must show the wallpaper.
    CaptureFrame const* frame = capture_frame_ex(nullptr, 0);
    std::size_t const probe = (static_cast<std::size_t>(kHeight / 2) * kWidth + kWidth / 3) * 4;
    if (!frame || frame->width != kWidth || std::memcmp(frame->data + probe, g_wallpaper.data() + probe, 3) != 0) {
        std::fprintf(stderr, "bench_capture: the captured image does not show the wallpaper\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    capture_dispose();
    xcb_disconnect(g_client);
    return 0;
}
