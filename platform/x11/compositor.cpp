#include "platform/x11/compositor.hpp"

#include "platform/system/diagnostics.hpp"
#include "platform/x11/capture_common.hpp"
#include "platform/x11/connection.hpp"
#include "platform/x11/screen_copy.hpp"

#include <xcb/composite.h>
#include <xcb/render.h>
#include <xcb/shape.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Section index: the two ways of reading the screen and the choice between them; picture formats; the window stack;
// the background; the public compositions. What both ways share is in capture_common.

namespace inkvane::x11 {

using Link = Connection;

namespace {

// 0xFFFF in XRender colour channels.
constexpr std::uint16_t kOpaque = 0xFFFF;

// X addresses the screen in 16-bit coordinates; an area outside them shows nothing of it, and keeping to them keeps
// every offset below inside int.
bool addressable(PixelRect const& area)
{
    constexpr int kMin = std::numeric_limits<std::int16_t>::min(), kMax = std::numeric_limits<std::int16_t>::max();
    return area.x() >= kMin && area.x() <= kMax && area.y() >= kMin && area.y() <= kMax && area.width() > 0
        && area.width() <= kMax && area.height() > 0 && area.height() <= kMax;
}

// One top-level as the compositor draws it.
struct Layer {
    xcb_window_t window = XCB_WINDOW_NONE;
    PixelRect rect;
    xcb_render_pictformat_t format = XCB_NONE;
    bool hasAlpha = false;
    double opacity = 1.0;
};

// Which way the screen is read: composited from each window's own pixels (Composite and RENDER), copied as it shows
// (servers without them), or not at all.
enum class Path { none, composited, screenCopy };

class Compositor {
public:
    // Never destroyed: a capture on another thread may still run while the process exits.
    static Compositor& shared()
    {
        static Compositor& c = *new Compositor;
        return c;
    }

    bool prepare()
    {
        std::lock_guard lock(m_mutex);
        return path() != Path::none;
    }

    std::shared_ptr<CapturedPixels> desktop(PixelRect area, std::span<std::uint32_t const> excluded, bool cursor)
    {
        std::lock_guard lock(m_mutex);
        Path const way = path();
        if (way == Path::none || !addressable(area))
            return nullptr;
        if (way == Path::screenCopy)
            return m_copy->desktop(area, capture::topLevelsOf(*m_link, excluded), cursor);
        std::vector<Layer> mapped;
        auto const layers = visibleLayers(area, capture::topLevelsOf(*m_link, excluded), mapped);
        auto const paint = [&](xcb_render_picture_t dest) {
            paintBackground(dest, area, mapped);
            for (auto const& layer : layers)
                paintLayer(dest, area, layer);
        };
        std::shared_ptr<CapturedPixels> pixels;
        // Composited straight into memory this process reads: no copy of the image through the server.
        if (auto shared = m_reader->sharedPixmap(area.width(), area.height(), capture::PixelReader::Memory::kept)) {
            auto* c = m_link->xcb();
            xcb_render_picture_t const dest = xcb_generate_id(c);
            capture::ignore(c, xcb_render_create_picture_checked(c, dest, shared->pixmap, m_argb32, 0, nullptr));
            paint(dest);
            capture::ignore(c, xcb_render_free_picture_checked(c, dest));
            m_link->sync();
            pixels = std::move(shared->pixels);
        } else {
            xcb_render_picture_t const dest = target_picture(area.width(), area.height());
            if (dest == XCB_NONE)
                return nullptr;
            paint(dest);
            pixels = m_reader->read(m_target.pixmap, PixelRect::fromXYWH(0, 0, area.width(), area.height()),
                capture::PixelReader::Memory::kept);
        }
        if (pixels && cursor)
            capture::drawPointer(*m_link, *pixels, area.x(), area.y());
        return pixels;
    }

    std::shared_ptr<CapturedPixels> window(std::uint32_t id, bool cursor)
    {
        std::lock_guard lock(m_mutex);
        Path const way = path();
        if (way == Path::none)
            return nullptr;
        xcb_window_t const top = capture::topLevelOf(*m_link, id);
        if (top == XCB_WINDOW_NONE)
            return nullptr;
        if (way == Path::screenCopy)
            return m_copy->window(top, cursor);
        auto layer = describe(top);
        if (!layer)
            return nullptr;
        PixelRect const r = layer->rect;
        xcb_pixmap_t const pixmap = xcb_generate_id(m_link->xcb());
        xcb_render_picture_t const picture = xcb_generate_id(m_link->xcb());
        auto* c = m_link->xcb();
        capture::ignore(c,
            xcb_create_pixmap_checked(c, 32, pixmap, m_link->root(), static_cast<std::uint16_t>(r.width()),
                static_cast<std::uint16_t>(r.height())));
        capture::ignore(c, xcb_render_create_picture_checked(c, picture, pixmap, m_argb32, 0, nullptr));
        xcb_render_picture_t const source = windowPicture(*layer);
        xcb_rectangle_t const all {0, 0, static_cast<std::uint16_t>(r.width()), static_cast<std::uint16_t>(r.height())};
        capture::ignore(
            c, xcb_render_fill_rectangles_checked(c, XCB_RENDER_PICT_OP_CLEAR, picture, {0, 0, 0, 0}, 1, &all));
        clipToShape(picture, *layer, 0, 0);
        capture::ignore(c,
            xcb_render_composite_checked(c, XCB_RENDER_PICT_OP_SRC, source, XCB_NONE, picture, 0, 0, 0, 0, 0, 0,
                static_cast<std::uint16_t>(r.width()), static_cast<std::uint16_t>(r.height())));
        capture::ignore(c, xcb_render_free_picture_checked(c, source));
        auto pixels = m_reader->read(pixmap, PixelRect::fromXYWH(0, 0, r.width(), r.height()));
        capture::ignore(c, xcb_render_free_picture_checked(c, picture));
        capture::ignore(c, xcb_free_pixmap_checked(c, pixmap));
        xcb_flush(c);
        if (pixels && cursor)
            capture::drawPointer(*m_link, *pixels, r.x(), r.y());
        return pixels;
    }

    void releaseMemory()
    {
        std::lock_guard lock(m_mutex);
        if (m_reader)
            m_reader->releaseSpare();
    }

private:
    struct Target {
        xcb_pixmap_t pixmap = XCB_NONE;
        xcb_render_picture_t picture = XCB_NONE;
        int width = 0;
        int height = 0;
    };

    // --- The choice of a way, and picture formats ---

    // Chosen on first use, and said once under the diagnostics topic "capture".
    Path path()
    {
        if (m_tried)
            return m_path;
        m_tried = true;
        m_link = Connection::shared();
        if (!m_link)
            return m_path;
        m_reader.emplace(*m_link);
        if (composited()) {
            m_path = Path::composited;
        } else {
            m_copy.emplace(*m_link, *m_reader);
            if (m_copy->ready())
                m_path = Path::screenCopy;
        }
        std::string const readBack = m_reader->sharedMemory() ? "MIT-SHM" : "GetImage";
        switch (m_path) {
        case Path::composited:
            system::diagnose("capture", "Capturing through Composite and RENDER, read back by " + readBack + ".");
            break;
        case Path::screenCopy:
            system::diagnose("capture",
                "The server lacks Composite or RENDER: capturing the screen as it shows, read back by " + readBack
                    + "; windows that others cover cannot be captured.");
            break;
        case Path::none:
            system::diagnose(
                "capture", "The server lacks Composite or RENDER, and its screen cannot be read back: no capture.");
            break;
        }
        return m_path;
    }

    bool composited()
    {
        if (!capture::present(*m_link, &xcb_render_id) || !capture::present(*m_link, &xcb_composite_id))
            return false;
        auto* c = m_link->xcb();
        auto renderVersion = xcb_render_query_version(c, 0, 11);
        auto compositeVersion = xcb_composite_query_version(c, 0, 4);
        Reply<xcb_render_query_version_reply_t> rv(xcb_render_query_version_reply(c, renderVersion, nullptr));
        Reply<xcb_composite_query_version_reply_t> cv(xcb_composite_query_version_reply(c, compositeVersion, nullptr));
        if (!rv || !cv || (cv->major_version == 0 && cv->minor_version < 2) || !findFormats())
            return false;
        // Automatic redirection keeps each top-level's pixels in a pixmap of its own (the server still shows
        // them); it lasts as long as the connection.
        Reply<xcb_generic_error_t> error(xcb_request_check(
            c, xcb_composite_redirect_subwindows_checked(c, m_link->root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
        return error == nullptr;
    }

    bool findFormats()
    {
        auto* c = m_link->xcb();
        Reply<xcb_render_query_pict_formats_reply_t> reply(
            xcb_render_query_pict_formats_reply(c, xcb_render_query_pict_formats(c), nullptr));
        if (!reply)
            return false;
        auto formats = xcb_render_query_pict_formats_formats_iterator(reply.get());
        for (; formats.rem; xcb_render_pictforminfo_next(&formats)) {
            auto const& f = *formats.data;
            if (f.type != XCB_RENDER_PICT_TYPE_DIRECT)
                continue;
            auto const& d = f.direct;
            bool const rgb = d.red_shift == 16 && d.red_mask == 0xFF && d.green_shift == 8 && d.blue_shift == 0;
            if (f.depth == 32 && rgb && d.alpha_shift == 24 && d.alpha_mask == 0xFF)
                m_argb32 = f.id;
            if (f.depth == 24 && rgb && d.alpha_mask == 0)
                m_rgb24 = f.id;
            m_hasAlpha[f.id] = d.alpha_mask != 0;
            m_depthFormat.emplace(f.depth, f.id);
        }
        m_depthFormat[24] = m_rgb24;
        m_depthFormat[32] = m_argb32;
        auto screens = xcb_render_query_pict_formats_screens_iterator(reply.get());
        for (; screens.rem; xcb_render_pictscreen_next(&screens)) {
            auto depths = xcb_render_pictscreen_depths_iterator(screens.data);
            for (; depths.rem; xcb_render_pictdepth_next(&depths)) {
                auto visuals = xcb_render_pictdepth_visuals_iterator(depths.data);
                for (; visuals.rem; xcb_render_pictvisual_next(&visuals))
                    m_visualFormat[visuals.data->visual] = visuals.data->format;
            }
        }
        return m_argb32 != XCB_NONE && m_rgb24 != XCB_NONE;
    }

    xcb_render_picture_t target_picture(int width, int height)
    {
        if (m_target.width == width && m_target.height == height)
            return m_target.picture;
        auto* c = m_link->xcb();
        if (m_target.picture != XCB_NONE) {
            capture::ignore(c, xcb_render_free_picture_checked(c, m_target.picture));
            capture::ignore(c, xcb_free_pixmap_checked(c, m_target.pixmap));
            m_target = {};
        }
        xcb_pixmap_t const pixmap = xcb_generate_id(c);
        Reply<xcb_generic_error_t> error(xcb_request_check(c,
            xcb_create_pixmap_checked(
                c, 32, pixmap, m_link->root(), static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height))));
        if (error)
            return XCB_NONE;
        xcb_render_picture_t const picture = xcb_generate_id(c);
        capture::ignore(c, xcb_render_create_picture_checked(c, picture, pixmap, m_argb32, 0, nullptr));
        m_target = {pixmap, picture, width, height};
        return picture;
    }

    // --- The window stack ---

    std::optional<Layer> layerFrom(xcb_window_t w, xcb_get_window_attributes_reply_t const* a,
        xcb_get_geometry_reply_t const* g, xcb_get_property_reply_t* opacity)
    {
        if (!a || !g || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            return std::nullopt;
        auto format = m_visualFormat.find(a->visual);
        if (format == m_visualFormat.end())
            return std::nullopt;
        Layer layer;
        layer.window = w;
        layer.rect = PixelRect::fromXYWH(g->x + g->border_width, g->y + g->border_width, g->width, g->height);
        layer.format = format->second;
        layer.hasAlpha = m_hasAlpha[format->second];
        if (opacity && opacity->format == 32 && xcb_get_property_value_length(opacity) >= 4)
            layer.opacity = *static_cast<std::uint32_t const*>(xcb_get_property_value(opacity)) / double(0xFFFFFFFFu);
        return layer;
    }

    std::optional<Layer> describe(xcb_window_t w)
    {
        auto* c = m_link->xcb();
        auto a = xcb_get_window_attributes(c, w);
        auto g = xcb_get_geometry(c, w);
        auto o = xcb_get_property(c, 0, w, m_link->atom("_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL, 0, 1);
        Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(c, a, nullptr));
        Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, g, nullptr));
        Reply<xcb_get_property_reply_t> opacity(xcb_get_property_reply(c, o, nullptr));
        return layerFrom(w, attributes.get(), geometry.get(), opacity.get());
    }

    // The mapped top-levels that show inside target, bottom to top, without those hidden behind one opaque window
    // and those excluded. mapped receives every mapped top-level, excluded ones included.
    std::vector<Layer> visibleLayers(
        PixelRect const& target, std::set<xcb_window_t> const& excluded, std::vector<Layer>& mapped)
    {
        auto* c = m_link->xcb();
        auto const children = capture::rootChildren(*m_link);
        if (!children)
            return {};
        xcb_atom_t const opacityAtom = m_link->atom("_NET_WM_WINDOW_OPACITY");
        std::vector<xcb_get_property_cookie_t> opacities;
        for (auto const& child : *children)
            opacities.push_back(xcb_get_property(c, 0, child.window, opacityAtom, XCB_ATOM_CARDINAL, 0, 1));
        std::vector<Layer> layers;
        for (std::size_t i = 0; i < children->size(); ++i) {
            auto const& child = (*children)[i];
            Reply<xcb_get_property_reply_t> opacity(xcb_get_property_reply(c, opacities[i], nullptr));
            auto layer = layerFrom(child.window, child.attributes.get(), child.geometry.get(), opacity.get());
            if (!layer)
                continue;
            mapped.push_back(*layer);
            if (!excluded.contains(child.window) && layer->opacity > 0 && layer->rect.intersects(target))
                layers.push_back(*layer);
        }
        // A window wholly behind one opaque window above it cannot show.
        std::vector<Layer> shown;
        for (std::size_t i = 0; i < layers.size(); ++i) {
            bool hidden = false;
            for (std::size_t j = i + 1; j < layers.size() && !hidden; ++j) {
                auto const& above = layers[j];
                hidden = !above.hasAlpha && above.opacity >= 1.0 && above.rect.contains(layers[i].rect);
            }
            if (!hidden)
                shown.push_back(layers[i]);
        }
        return shown;
    }

    xcb_render_picture_t windowPicture(Layer const& layer)
    {
        auto* c = m_link->xcb();
        xcb_render_picture_t const picture = xcb_generate_id(c);
        std::uint32_t const mode = XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS;
        capture::ignore(c,
            xcb_render_create_picture_checked(
                c, picture, layer.window, layer.format, XCB_RENDER_CP_SUBWINDOW_MODE, &mode));
        return picture;
    }

    // Clips dest to the window's bounding region placed at (x, y), until the next clip: X shows a shaped window only
    // inside it (a compositing manager too), and outside it the window's pixels are whatever its pixmap held last.
    void clipToShape(xcb_render_picture_t dest, Layer const& layer, int x, int y)
    {
        if (!regions())
            return;
        auto* c = m_link->xcb();
        xcb_xfixes_region_t const shape = xcb_generate_id(c);
        capture::ignore(c, xcb_xfixes_create_region_from_window_checked(c, shape, layer.window, XCB_SHAPE_SK_BOUNDING));
        capture::ignore(c,
            xcb_xfixes_set_picture_clip_region_checked(
                c, dest, shape, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)));
        capture::ignore(c, xcb_xfixes_destroy_region_checked(c, shape));
    }

    void unclip(xcb_render_picture_t dest)
    {
        if (regions())
            capture::ignore(
                m_link->xcb(), xcb_xfixes_set_picture_clip_region_checked(m_link->xcb(), dest, XCB_NONE, 0, 0));
    }

    void paintLayer(xcb_render_picture_t dest, PixelRect const& target, Layer const& layer)
    {
        auto* c = m_link->xcb();
        xcb_render_picture_t const source = windowPicture(layer);
        clipToShape(dest, layer, layer.rect.x() - target.x(), layer.rect.y() - target.y());
        xcb_render_picture_t mask = XCB_NONE;
        if (layer.opacity < 1.0) {
            mask = xcb_generate_id(c);
            auto const alpha = static_cast<std::uint16_t>(layer.opacity * kOpaque);
            capture::ignore(c, xcb_render_create_solid_fill_checked(c, mask, {0, 0, 0, alpha}));
        }
        bool const opaque = !layer.hasAlpha && mask == XCB_NONE;
        capture::ignore(c,
            xcb_render_composite_checked(c, opaque ? XCB_RENDER_PICT_OP_SRC : XCB_RENDER_PICT_OP_OVER, source, mask,
                dest, 0, 0, 0, 0, static_cast<std::int16_t>(layer.rect.x() - target.x()),
                static_cast<std::int16_t>(layer.rect.y() - target.y()), static_cast<std::uint16_t>(layer.rect.width()),
                static_cast<std::uint16_t>(layer.rect.height())));
        unclip(dest);
        capture::ignore(c, xcb_render_free_picture_checked(c, source));
        if (mask != XCB_NONE)
            capture::ignore(c, xcb_render_free_picture_checked(c, mask));
    }

    // --- The background ---

    // The wallpaper pixmap that desktop setters publish on the root (and compositing managers paint).
    std::optional<std::pair<xcb_pixmap_t, std::uint8_t>> rootPixmap()
    {
        auto* c = m_link->xcb();
        for (char const* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
            Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
                c, xcb_get_property(c, 0, m_link->root(), m_link->atom(name), XCB_ATOM_PIXMAP, 0, 1), nullptr));
            if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
                continue;
            auto const pixmap = *static_cast<xcb_pixmap_t const*>(xcb_get_property_value(reply.get()));
            Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, pixmap), nullptr));
            if (geometry && m_depthFormat.contains(geometry->depth))
                return std::pair {pixmap, geometry->depth};
        }
        return std::nullopt;
    }

    bool regions() const { return m_link->xfixes().present && m_link->shape().present; }

    // Where the mapped top-levels stand on the screen, as a region of the server: a shaped window stands only inside
    // its bounding region (an overlay cut to its drawings, on a screen without a compositing manager). None without
    // XFixes and Shape. The caller destroys it.
    xcb_xfixes_region_t coveredRegion(std::vector<Layer> const& mapped)
    {
        if (!regions())
            return XCB_NONE;
        auto* c = m_link->xcb();
        xcb_xfixes_region_t const covered = xcb_generate_id(c);
        xcb_xfixes_region_t const one = xcb_generate_id(c);
        capture::ignore(c, xcb_xfixes_create_region_checked(c, covered, 0, nullptr));
        for (auto const& layer : mapped) {
            capture::ignore(
                c, xcb_xfixes_create_region_from_window_checked(c, one, layer.window, XCB_SHAPE_SK_BOUNDING));
            capture::ignore(c,
                xcb_xfixes_translate_region_checked(
                    c, one, static_cast<std::int16_t>(layer.rect.x()), static_cast<std::int16_t>(layer.rect.y())));
            capture::ignore(c, xcb_xfixes_union_region_checked(c, covered, one, covered));
            capture::ignore(c, xcb_xfixes_destroy_region_checked(c, one));
        }
        return covered;
    }

    // A point of the screen outside every mapped top-level.
    std::optional<std::pair<int, int>> uncoveredPoint(std::vector<Layer> const& mapped, xcb_xfixes_region_t covered)
    {
        PixelRect const screen
            = PixelRect::fromXYWH(0, 0, m_link->screen()->width_in_pixels, m_link->screen()->height_in_pixels);
        if (covered == XCB_NONE) {
            std::vector<PixelRect> rects;
            for (auto const& layer : mapped)
                rects.push_back(layer.rect);
            return capture::uncoveredPoint(screen, rects);
        }
        auto* c = m_link->xcb();
        xcb_xfixes_region_t const uncovered = xcb_generate_id(c);
        xcb_rectangle_t const all {
            0, 0, static_cast<std::uint16_t>(screen.width()), static_cast<std::uint16_t>(screen.height())};
        capture::ignore(c, xcb_xfixes_create_region_checked(c, uncovered, 1, &all));
        capture::ignore(c, xcb_xfixes_subtract_region_checked(c, uncovered, covered, uncovered));
        Reply<xcb_xfixes_fetch_region_reply_t> reply(
            xcb_xfixes_fetch_region_reply(c, xcb_xfixes_fetch_region(c, uncovered), nullptr));
        capture::ignore(c, xcb_xfixes_destroy_region_checked(c, uncovered));
        if (!reply || xcb_xfixes_fetch_region_rectangles_length(reply.get()) == 0)
            return std::nullopt;
        auto const& first = *xcb_xfixes_fetch_region_rectangles(reply.get());
        return std::pair {int(first.x), int(first.y)};
    }

    // The colour of the root's background where no window stands (what the server, or a compositing manager,
    // paints there); opaque black when windows cover the whole screen.
    xcb_render_color_t backgroundColour(std::vector<Layer> const& mapped, xcb_xfixes_region_t covered)
    {
        xcb_render_color_t colour {0, 0, 0, kOpaque};
        auto const point = uncoveredPoint(mapped, covered);
        auto const format = m_visualFormat.find(m_link->screen()->root_visual);
        if (!point || format == m_visualFormat.end())
            return colour;
        // Through a one-pixel ARGB picture, so that any root format reads back the same way.
        auto* c = m_link->xcb();
        xcb_pixmap_t const pixmap = xcb_generate_id(c);
        xcb_render_picture_t const probe = xcb_generate_id(c);
        xcb_render_picture_t const root = xcb_generate_id(c);
        capture::ignore(c, xcb_create_pixmap_checked(c, 32, pixmap, m_link->root(), 1, 1));
        capture::ignore(c, xcb_render_create_picture_checked(c, probe, pixmap, m_argb32, 0, nullptr));
        capture::ignore(c, xcb_render_create_picture_checked(c, root, m_link->root(), format->second, 0, nullptr));
        capture::ignore(c,
            xcb_render_composite_checked(c, XCB_RENDER_PICT_OP_SRC, root, XCB_NONE, probe,
                static_cast<std::int16_t>(point->first), static_cast<std::int16_t>(point->second), 0, 0, 0, 0, 1, 1));
        Reply<xcb_get_image_reply_t> image(
            xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, 1, 1, ~0u), nullptr));
        capture::ignore(c, xcb_render_free_picture_checked(c, root));
        capture::ignore(c, xcb_render_free_picture_checked(c, probe));
        capture::ignore(c, xcb_free_pixmap_checked(c, pixmap));
        if (image && xcb_get_image_data_length(image.get()) >= 4) {
            std::uint32_t bgra;
            std::memcpy(&bgra, xcb_get_image_data(image.get()), 4);
            auto const channel
                = [bgra](int shift) { return static_cast<std::uint16_t>(((bgra >> shift) & 0xFF) * 257); };
            colour = {channel(16), channel(8), channel(0), kOpaque};
        }
        return colour;
    }

    // The desktop behind every window: the published wallpaper, else the root's own pixels where no window stands
    // and its background colour under the windows (whose pixels the root holds there, left-out windows' too).
    void paintBackground(xcb_render_picture_t dest, PixelRect const& target, std::vector<Layer> const& mapped)
    {
        auto* c = m_link->xcb();
        auto const w = static_cast<std::uint16_t>(target.width());
        auto const h = static_cast<std::uint16_t>(target.height());
        xcb_render_picture_t const source = xcb_generate_id(c);
        if (auto wallpaper = rootPixmap()) {
            std::uint32_t const repeat = XCB_RENDER_REPEAT_NORMAL;
            capture::ignore(c,
                xcb_render_create_picture_checked(
                    c, source, wallpaper->first, m_depthFormat[wallpaper->second], XCB_RENDER_CP_REPEAT, &repeat));
            capture::ignore(c,
                xcb_render_composite_checked(c, XCB_RENDER_PICT_OP_SRC, source, XCB_NONE, dest,
                    static_cast<std::int16_t>(target.x()), static_cast<std::int16_t>(target.y()), 0, 0, 0, 0, w, h));
            capture::ignore(c, xcb_render_free_picture_checked(c, source));
            return;
        }
        xcb_xfixes_region_t const covered = coveredRegion(mapped);
        xcb_render_color_t const background = backgroundColour(mapped, covered);
        xcb_rectangle_t const all {0, 0, w, h};
        capture::ignore(c, xcb_render_fill_rectangles_checked(c, XCB_RENDER_PICT_OP_SRC, dest, background, 1, &all));
        auto const format = m_visualFormat.find(m_link->screen()->root_visual);
        if (format != m_visualFormat.end()) {
            capture::ignore(
                c, xcb_render_create_picture_checked(c, source, m_link->root(), format->second, 0, nullptr));
            capture::ignore(c,
                xcb_render_composite_checked(c, XCB_RENDER_PICT_OP_SRC, source, XCB_NONE, dest,
                    static_cast<std::int16_t>(target.x()), static_cast<std::int16_t>(target.y()), 0, 0, 0, 0, w, h));
            capture::ignore(c, xcb_render_free_picture_checked(c, source));
        }
        if (covered != XCB_NONE) {
            capture::ignore(c,
                xcb_xfixes_set_picture_clip_region_checked(
                    c, dest, covered, static_cast<std::int16_t>(-target.x()), static_cast<std::int16_t>(-target.y())));
            capture::ignore(
                c, xcb_render_fill_rectangles_checked(c, XCB_RENDER_PICT_OP_SRC, dest, background, 1, &all));
            unclip(dest);
            capture::ignore(c, xcb_xfixes_destroy_region_checked(c, covered));
            return;
        }
        std::vector<xcb_rectangle_t> under;
        for (auto const& layer : mapped) {
            PixelRect const both = layer.rect.intersection(target);
            if (!both.empty())
                under.push_back({static_cast<std::int16_t>(both.left() - target.left()),
                    static_cast<std::int16_t>(both.top() - target.top()), static_cast<std::uint16_t>(both.width()),
                    static_cast<std::uint16_t>(both.height())});
        }
        if (!under.empty()) {
            capture::ignore(c,
                xcb_render_fill_rectangles_checked(c, XCB_RENDER_PICT_OP_SRC, dest, background,
                    static_cast<std::uint32_t>(under.size()), under.data()));
        }
    }

    std::mutex m_mutex;
    bool m_tried = false;
    Path m_path = Path::none;
    Link* m_link = nullptr;
    std::optional<capture::PixelReader> m_reader;
    std::optional<capture::ScreenCopy> m_copy;
    xcb_render_pictformat_t m_argb32 = XCB_NONE;
    xcb_render_pictformat_t m_rgb24 = XCB_NONE;
    std::map<xcb_render_pictformat_t, bool> m_hasAlpha;
    std::map<std::uint8_t, xcb_render_pictformat_t> m_depthFormat;
    std::map<xcb_visualid_t, xcb_render_pictformat_t> m_visualFormat;
    Target m_target;
};

} // namespace

std::shared_ptr<CapturedPixels> CapturedPixels::filled(int width, int height, std::uint32_t bgra)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    std::size_t const count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    auto* words = static_cast<std::uint32_t*>(std::malloc(count * 4));
    if (!words)
        return nullptr;
    std::fill_n(words, count, bgra);
    return std::make_shared<CapturedPixels>(width, height, static_cast<std::size_t>(width) * 4,
        reinterpret_cast<std::uint8_t*>(words), std::shared_ptr<void>(words, std::free));
}

ServerHold::ServerHold()
{
    if (auto* link = Connection::shared()) {
        xcb_grab_server(link->xcbFromAnyThread());
        m_held = true;
    }
}

ServerHold::~ServerHold()
{
    auto* link = m_held ? Connection::shared() : nullptr;
    if (!link)
        return;
    auto* c = link->xcbFromAnyThread();
    xcb_ungrab_server(c);
    xcb_flush(c);
}

namespace {

// The way into the compositor for captures, which run on any thread: there its uses of the connection may read
// events into XCB's queue (see Connection::xcbFromAnyThread), so the main loop is woken once the thread's task ends.
// Below this, the compositor takes the connection through xcb().
Compositor& compositorFromAnyThread()
{
    dispatch::noteSharedInputRead();
    return Compositor::shared();
}

} // namespace

bool prepareCapture() { return compositorFromAnyThread().prepare(); }

std::shared_ptr<CapturedPixels> composeDesktop(PixelRect area, std::span<std::uint32_t const> excluded, bool withCursor)
{
    return compositorFromAnyThread().desktop(area, excluded, withCursor);
}

// Only lets segments go, which mark the thread themselves when they tell the server.
void releaseCaptureMemory() { Compositor::shared().releaseMemory(); }

std::shared_ptr<CapturedPixels> composeWindow(std::uint32_t window, bool withCursor)
{
    return compositorFromAnyThread().window(window, withCursor);
}

} // namespace inkvane::x11
