#include "platform/x11/screen_copy.hpp"

#include <algorithm>
#include <cstring>

namespace inkvane::x11::capture {

namespace {

constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;

// Fills rect of pixels (whose top-left shows origin) with one 0xAARRGGBB value.
void fill(CapturedPixels& pixels, PixelRect const& origin, PixelRect const& rect, std::uint32_t value)
{
    PixelRect const r = rect.intersection(PixelRect::fromXYWH(origin.x(), origin.y(), pixels.width(), pixels.height()));
    for (int y = r.top(); y < r.bottom(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(
            pixels.data() + static_cast<std::size_t>(y - origin.y()) * pixels.stride());
        std::fill_n(row + (r.x() - origin.x()), r.width(), value);
    }
}

} // namespace

ScreenCopy::ScreenCopy(Connection& l, PixelReader& reader)
    : m_link(l)
    , m_reader(reader)
{
    auto const* setup = xcb_get_setup(l.xcbFromAnyThread());
    auto const* screen = l.screen();
    bool wholeWords = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        wholeWords = wholeWords || (f.data->depth == screen->root_depth && f.data->bits_per_pixel == 32);
    bool bgr = false;
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->visual_id == screen->root_visual) {
                bgr = v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xFF0000
                    && v.data->green_mask == 0xFF00 && v.data->blue_mask == 0xFF;
            }
        }
    }
    m_ready = wholeWords && bgr && (screen->root_depth == 24 || screen->root_depth == 32);
}

PixelRect ScreenCopy::screen() const
{
    return PixelRect::fromXYWH(0, 0, m_link.screen()->width_in_pixels, m_link.screen()->height_in_pixels);
}

std::vector<ScreenCopy::TopLevel> ScreenCopy::stack()
{
    std::vector<TopLevel> tops;
    auto const children = rootChildren(m_link);
    if (!children)
        return tops;
    for (auto const& child : *children) {
        auto const& a = child.attributes;
        auto const& g = child.geometry;
        if (!a || !g || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        tops.push_back({child.window,
            PixelRect::fromXYWH(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width)});
    }
    return tops;
}

std::shared_ptr<CapturedPixels> ScreenCopy::readRoot(PixelRect const& rect)
{
    auto pixels = m_reader.read(m_link.root(), rect);
    if (!pixels)
        return nullptr;
    // Depth-24 pixels leave the top byte undefined.
    for (int y = 0; y < pixels->height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(pixels->data() + static_cast<std::size_t>(y) * pixels->stride());
        for (int x = 0; x < pixels->width(); ++x)
            row[x] |= kOpaqueBlack;
    }
    return pixels;
}

std::uint32_t ScreenCopy::backgroundPixel(std::vector<TopLevel> const& tops)
{
    std::vector<PixelRect> covered;
    for (auto const& t : tops)
        covered.push_back(t.rect);
    auto const point = uncoveredPoint(screen(), covered);
    if (!point)
        return kOpaqueBlack;
    auto const pixel = readRoot(PixelRect::fromXYWH(point->first, point->second, 1, 1));
    std::uint32_t value = kOpaqueBlack;
    if (pixel)
        std::memcpy(&value, pixel->data(), 4);
    return value;
}

std::shared_ptr<CapturedPixels> ScreenCopy::desktop(
    PixelRect const& area, std::set<xcb_window_t> const& excluded, bool cursor)
{
    auto const tops = stack();
    std::uint32_t const background = backgroundPixel(tops);
    auto pixels = CapturedPixels::filled(area.width(), area.height(), background);
    if (!pixels)
        return nullptr;
    PixelRect const shown = area.intersection(screen());
    if (!shown.empty()) {
        auto const root = readRoot(shown);
        if (!root)
            return nullptr;
        for (int y = 0; y < shown.height(); ++y) {
            std::memcpy(pixels->data() + static_cast<std::size_t>(shown.y() - area.y() + y) * pixels->stride()
                    + static_cast<std::size_t>(shown.x() - area.x()) * 4,
                root->data() + static_cast<std::size_t>(y) * root->stride(),
                static_cast<std::size_t>(shown.width()) * 4);
        }
    }
    // What a left-out window covered is not known: where it shows, the background takes its place.
    for (std::size_t i = 0; i < tops.size(); ++i) {
        if (!excluded.contains(tops[i].window))
            continue;
        std::vector<PixelRect> above;
        for (std::size_t j = i + 1; j < tops.size(); ++j)
            above.push_back(tops[j].rect);
        for (auto const& part : subtract(tops[i].rect.intersection(area), above))
            fill(*pixels, area, part, background);
    }
    if (cursor)
        drawPointer(m_link, *pixels, area.x(), area.y());
    return pixels;
}

std::shared_ptr<CapturedPixels> ScreenCopy::window(xcb_window_t top, bool cursor)
{
    auto* c = m_link.xcbFromAnyThread();
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr));
    if (!geometry)
        return nullptr;
    int const border = geometry->border_width;
    PixelRect const inside
        = PixelRect::fromXYWH(geometry->x + border, geometry->y + border, geometry->width, geometry->height);
    if (!screen().contains(inside))
        return nullptr;
    auto const tops = stack();
    auto const self = std::find_if(tops.begin(), tops.end(), [top](TopLevel const& t) { return t.window == top; });
    if (self == tops.end())
        return nullptr;
    for (auto above = std::next(self); above != tops.end(); ++above) {
        if (above->rect.intersects(inside))
            return nullptr;
    }
    auto pixels = readRoot(inside);
    if (pixels && cursor)
        drawPointer(m_link, *pixels, inside.x(), inside.y());
    return pixels;
}

} // namespace inkvane::x11::capture
