#pragma once

#include <cairo.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Helpers of the X11 tests that check screenshots: a plain window of one colour as another program shows it, and the
// pixels of a written PNG file.
namespace inkvane::testing_support {

// An opaque window of one colour (0xRRGGBB), titled, mapped when this returns, from a connection of its own. A window
// manager places a managed one as it likes; an override-redirect one stays where it is put, below the others.
class ColourWindow {
public:
    enum class Placement { managed, overrideRedirect };

    ColourWindow(std::uint32_t rgb, int x, int y, int width, int height, std::string const& title = {},
        Placement placement = Placement::managed)
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        xcb_window_t const w = xcb_generate_id(m_connection);
        std::uint32_t const values[] = {rgb, placement == Placement::overrideRedirect ? 1u : 0u};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, w, screen->root, std::int16_t(x), std::int16_t(y),
            std::uint16_t(width), std::uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
            XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
            std::uint32_t(title.size()), title.data());
        xcb_map_window(m_connection, w);
        if (placement == Placement::overrideRedirect) {
            std::uint32_t const below = XCB_STACK_MODE_BELOW;
            xcb_configure_window(m_connection, w, XCB_CONFIG_WINDOW_STACK_MODE, &below);
        }
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        m_window = w;
    }
    ~ColourWindow() { xcb_disconnect(m_connection); }

    // Paints the window in another colour, as a program shows new content; the server has it when this returns.
    void setColour(std::uint32_t rgb)
    {
        xcb_change_window_attributes(m_connection, m_window, XCB_CW_BACK_PIXEL, &rgb);
        xcb_clear_area(m_connection, 0, m_window, 0, 0, 0, 0);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    ColourWindow(ColourWindow const&) = delete;
    ColourWindow& operator=(ColourWindow const&) = delete;

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_window = 0;
};

// A PNG file's size and its pixels' colours (0xRRGGBB, row by row).
struct PngSummary {
    int width = 0;
    int height = 0;
    // The header's colour type: 2 for RGB, 6 for RGBA.
    int colourType = -1;
    std::vector<std::uint32_t> pixels;
    std::set<std::uint32_t> colours;

    // The colours inside a rectangle of the picture.
    std::set<std::uint32_t> coloursIn(int left, int top, int right, int bottom) const
    {
        std::set<std::uint32_t> found;
        for (int y = std::max(top, 0); y < std::min(bottom, height); ++y)
            for (int x = std::max(left, 0); x < std::min(right, width); ++x)
                found.insert(pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]);
        return found;
    }
};

// An empty summary when the file is no PNG.
inline PngSummary readPng(std::string const& path)
{
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create_from_png(path.c_str()), cairo_surface_destroy);
    PngSummary summary;
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return summary;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        unsigned char header[26] {};
        if (std::fread(header, 1, sizeof header, file) == sizeof header)
            summary.colourType = header[25];
        std::fclose(file);
    }
    summary.width = cairo_image_surface_get_width(surface.get());
    summary.height = cairo_image_surface_get_height(surface.get());
    int const stride = cairo_image_surface_get_stride(surface.get());
    unsigned char const* data = cairo_image_surface_get_data(surface.get());
    for (int y = 0; y < summary.height; ++y) {
        for (int x = 0; x < summary.width; ++x) {
            std::uint32_t pixel;
            std::memcpy(&pixel, data + y * stride + x * 4, 4);
            summary.pixels.push_back(pixel & 0xFFFFFF);
            summary.colours.insert(pixel & 0xFFFFFF);
        }
    }
    return summary;
}

} // namespace inkvane::testing_support
