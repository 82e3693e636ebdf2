#include "platform/x11/capture_common.hpp"

#include "platform/system/memory_pages.hpp"

#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace inkvane::x11::capture {

std::vector<PixelRect> subtract(PixelRect const& r, std::span<PixelRect const> cut)
{
    std::vector<PixelRect> pieces;
    if (!r.empty())
        pieces.push_back(r);
    for (auto const& c : cut) {
        std::vector<PixelRect> next;
        for (auto const& p : pieces) {
            PixelRect const hole = p.intersection(c);
            if (hole.empty()) {
                next.push_back(p);
                continue;
            }
            // Above, below, then left and right of the hole.
            PixelRect const parts[] = {PixelRect::fromLTRB(p.left(), p.top(), p.right(), hole.top()),
                PixelRect::fromLTRB(p.left(), hole.bottom(), p.right(), p.bottom()),
                PixelRect::fromLTRB(p.left(), hole.top(), hole.left(), hole.bottom()),
                PixelRect::fromLTRB(hole.right(), hole.top(), p.right(), hole.bottom())};
            for (auto const& part : parts) {
                if (!part.empty())
                    next.push_back(part);
            }
        }
        pieces = std::move(next);
    }
    return pieces;
}

std::optional<std::pair<int, int>> uncoveredPoint(PixelRect const& screen, std::span<PixelRect const> covered)
{
    // The top-left corner of any uncovered area lies at the screen's left edge or a rectangle's right edge, and at
    // its top edge or a rectangle's bottom edge, so only those are tried.
    std::vector<int> xs {screen.left()}, ys {screen.top()};
    for (auto const& r : covered) {
        xs.push_back(r.right());
        ys.push_back(r.bottom());
    }
    for (int y : ys) {
        for (int x : xs) {
            PixelRect const point = PixelRect::fromXYWH(x, y, 1, 1);
            bool const hidden
                = std::any_of(covered.begin(), covered.end(), [&](PixelRect const& r) { return r.contains(point); });
            if (!hidden && screen.contains(point))
                return std::pair {x, y};
        }
    }
    return std::nullopt;
}

bool present(Connection& l, xcb_extension_t* extension)
{
    auto const* data = xcb_get_extension_data(l.xcbFromAnyThread(), extension);
    return data && data->present;
}

std::optional<std::vector<RootChild>> rootChildren(Connection& l)
{
    auto* c = l.xcbFromAnyThread();
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, l.root()), nullptr));
    if (!tree)
        return std::nullopt;
    auto const* ids = xcb_query_tree_children(tree.get());
    auto const n = static_cast<std::size_t>(xcb_query_tree_children_length(tree.get()));
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_geometry_cookie_t> geometries;
    for (std::size_t i = 0; i < n; ++i) {
        attributes.push_back(xcb_get_window_attributes(c, ids[i]));
        geometries.push_back(xcb_get_geometry(c, ids[i]));
    }
    std::vector<RootChild> children(n);
    for (std::size_t i = 0; i < n; ++i) {
        children[i].window = ids[i];
        children[i].attributes.reset(xcb_get_window_attributes_reply(c, attributes[i], nullptr));
        children[i].geometry.reset(xcb_get_geometry_reply(c, geometries[i], nullptr));
    }
    return children;
}

xcb_window_t topLevelOf(Connection& l, xcb_window_t w)
{
    auto* c = l.xcbFromAnyThread();
    for (int guard = 0; guard < 64; ++guard) {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
        if (!tree || w == l.root())
            return XCB_WINDOW_NONE;
        if (tree->parent == l.root())
            return w;
        w = tree->parent;
    }
    return XCB_WINDOW_NONE;
}

std::set<xcb_window_t> topLevelsOf(Connection& l, std::span<std::uint32_t const> ids)
{
    std::set<xcb_window_t> tops;
    for (auto id : ids) {
        if (auto top = topLevelOf(l, id); top != XCB_WINDOW_NONE)
            tops.insert(top);
    }
    return tops;
}

// A mapping of shared memory that the server fills by ShmGetImage.
class PixelReader::Segment {
public:
    static std::shared_ptr<Segment> create(Connection& l, std::size_t size)
    {
        int const fd = memfd_create("inkvane-capture", MFD_CLOEXEC);
        if (fd < 0)
            return nullptr;
        if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
            close(fd);
            return nullptr;
        }
        void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (map == MAP_FAILED) {
            close(fd);
            return nullptr;
        }
        // Taken here by several threads while the server is still at the requests before the read, rather than one
        // page at a time as the server writes them.
        system::mapPagesForWriting(map, size);
        auto* c = l.xcbFromAnyThread();
        xcb_shm_seg_t const seg = xcb_generate_id(c);
        // XCB closes fd once it is sent.
        Reply<xcb_generic_error_t> error(xcb_request_check(c, xcb_shm_attach_fd_checked(c, seg, fd, 0)));
        if (error) {
            munmap(map, size);
            return nullptr;
        }
        return std::shared_ptr<Segment>(new Segment(l, seg, static_cast<std::uint8_t*>(map), size));
    }

    ~Segment()
    {
        // The last image read into the segment may be let go on any thread.
        auto* c = m_link.xcbFromAnyThread();
        if (m_pixmap != XCB_NONE)
            ignore(c, xcb_free_pixmap_checked(c, m_pixmap));
        ignore(c, xcb_shm_detach_checked(c, m_seg));
        xcb_flush(c);
        munmap(m_data, m_size);
    }
    Segment(Segment const&) = delete;
    Segment& operator=(Segment const&) = delete;

    xcb_shm_seg_t seg() const { return m_seg; }
    std::uint8_t* data() const { return m_data; }
    std::size_t size() const { return m_size; }

    // A 32-bit pixmap of width x height whose pixels are this segment's first bytes (rows of 4 x width bytes); the
    // one made before while its size still fits.
    xcb_pixmap_t pixmap(int width, int height)
    {
        if (m_pixmap != XCB_NONE && m_pixmapWidth == width && m_pixmapHeight == height)
            return m_pixmap;
        auto* c = m_link.xcbFromAnyThread();
        if (m_pixmap != XCB_NONE)
            ignore(c, xcb_free_pixmap_checked(c, m_pixmap));
        m_pixmap = xcb_generate_id(c);
        Reply<xcb_generic_error_t> error(xcb_request_check(c,
            xcb_shm_create_pixmap_checked(c, m_pixmap, m_link.root(), static_cast<std::uint16_t>(width),
                static_cast<std::uint16_t>(height), 32, m_seg, 0)));
        if (error) {
            m_pixmap = XCB_NONE;
            return XCB_NONE;
        }
        m_pixmapWidth = width;
        m_pixmapHeight = height;
        return m_pixmap;
    }

private:
    Segment(Connection& l, xcb_shm_seg_t seg, std::uint8_t* data, std::size_t size)
        : m_link(l)
        , m_seg(seg)
        , m_data(data)
        , m_size(size)
    {
    }

    Connection& m_link;
    xcb_shm_seg_t m_seg;
    std::uint8_t* m_data;
    std::size_t m_size;
    xcb_pixmap_t m_pixmap = XCB_NONE;
    int m_pixmapWidth = 0;
    int m_pixmapHeight = 0;
};

PixelReader::PixelReader(Connection& l)
    : m_link(l)
{
    auto* c = l.xcbFromAnyThread();
    if (present(l, &xcb_shm_id)) {
        Reply<xcb_shm_query_version_reply_t> sv(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
        m_shm = sv && (sv->major_version > 1 || (sv->major_version == 1 && sv->minor_version >= 2));
        m_shmPixmaps = m_shm && sv->shared_pixmaps && sv->pixmap_format == XCB_IMAGE_FORMAT_Z_PIXMAP;
    }
}

std::optional<PixelReader::SharedPixmap> PixelReader::sharedPixmap(int width, int height, Memory memory)
{
    if (!m_shmPixmaps || width <= 0 || height <= 0)
        return std::nullopt;
    std::size_t const stride = static_cast<std::size_t>(width) * 4;
    auto segment = segmentFor(stride * static_cast<std::size_t>(height), memory);
    xcb_pixmap_t const pixmap = segment ? segment->pixmap(width, height) : XCB_NONE;
    if (pixmap == XCB_NONE)
        return std::nullopt;
    return SharedPixmap {pixmap, std::make_shared<CapturedPixels>(width, height, stride, segment->data(), segment)};
}

std::shared_ptr<PixelReader::Segment> PixelReader::segmentFor(std::size_t size, Memory memory)
{
    auto const free = [](std::shared_ptr<Segment> const& s) { return s.use_count() == 1; };
    auto kept = std::find_if(
        m_kept.begin(), m_kept.end(), [size](std::shared_ptr<Segment> const& s) { return s->size() == size; });
    if (kept != m_kept.end() && free(*kept))
        return *kept;
    if (m_spare && free(m_spare) && m_spare->size() >= size)
        return m_spare;
    // The server starts on the requests before the read while the memory is made.
    xcb_flush(m_link.xcbFromAnyThread());
    auto segment = Segment::create(m_link, size);
    if (!segment)
        return nullptr;
    if (memory == Memory::kept && kept == m_kept.end()) {
        if (m_kept.size() == kKeptSizes)
            m_kept.erase(m_kept.begin());
        m_kept.push_back(segment);
    } else {
        m_spare = segment;
    }
    return segment;
}

std::shared_ptr<CapturedPixels> PixelReader::read(xcb_drawable_t drawable, PixelRect const& rect, Memory memory)
{
    auto* c = m_link.xcbFromAnyThread();
    std::size_t const stride = static_cast<std::size_t>(rect.width()) * 4;
    std::size_t const size = stride * static_cast<std::size_t>(rect.height());
    auto const x = static_cast<std::int16_t>(rect.x()), y = static_cast<std::int16_t>(rect.y());
    auto const w = static_cast<std::uint16_t>(rect.width()), h = static_cast<std::uint16_t>(rect.height());
    if (m_shm) {
        if (auto segment = segmentFor(size, memory)) {
            Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(c,
                xcb_shm_get_image(c, drawable, x, y, w, h, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment->seg(), 0),
                nullptr));
            if (reply)
                return std::make_shared<CapturedPixels>(rect.width(), rect.height(), stride, segment->data(), segment);
        }
    }
    Reply<xcb_get_image_reply_t> reply(
        xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, x, y, w, h, ~0u), nullptr));
    if (!reply || static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) < size)
        return nullptr;
    std::uint8_t* data = xcb_get_image_data(reply.get());
    return std::make_shared<CapturedPixels>(
        rect.width(), rect.height(), stride, data, std::shared_ptr<void>(reply.release(), std::free));
}

void drawPointer(Connection& l, CapturedPixels& pixels, int targetX, int targetY)
{
    if (!l.xfixes().present)
        return;
    auto* c = l.xcbFromAnyThread();
    Reply<xcb_xfixes_get_cursor_image_reply_t> cursor(
        xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
    if (!cursor)
        return;
    std::uint32_t const* image = xcb_xfixes_get_cursor_image_cursor_image(cursor.get());
    int const left = cursor->x - cursor->xhot - targetX;
    int const top = cursor->y - cursor->yhot - targetY;
    for (int row = 0; row < cursor->height; ++row) {
        int const y = top + row;
        if (y < 0 || y >= pixels.height())
            continue;
        auto* line = reinterpret_cast<std::uint32_t*>(pixels.data() + static_cast<std::size_t>(y) * pixels.stride());
        for (int col = 0; col < cursor->width; ++col) {
            int const x = left + col;
            if (x < 0 || x >= pixels.width())
                continue;
            std::uint32_t const s = image[row * cursor->width + col];
            std::uint32_t const inverse = 255 - (s >> 24);
            std::uint32_t const d = line[x];
            std::uint32_t out = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                std::uint32_t const channel = ((s >> shift) & 0xFF) + (((d >> shift) & 0xFF) * inverse + 127) / 255;
                out |= std::min(channel, 255u) << shift;
            }
            line[x] = out;
        }
    }
}

} // namespace inkvane::x11::capture
