#include "engine/runtime/region_painter.hpp"

#include "engine/painting/canvas.hpp"
#include "engine/painting/surface.hpp"

#include "platform/system/memory_pages.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

namespace inkvane {

namespace {

// Copies the area's pixels from the band (whose first row is the target's row bandTop) into the target where they
// differ; returns the smallest rectangle that holds every pixel that changed (empty when none did).
PixelRect copyChanged(Surface const& band, int bandTop, Surface& target, PixelRect area)
{
    int left = area.right(), top = area.bottom(), right = area.left(), bottom = area.top();
    auto const* from = band.data();
    auto* to = target.data();
    auto const fromStride = static_cast<std::size_t>(band.stride());
    auto const toStride = static_cast<std::size_t>(target.stride());
    int const width = area.width();
    for (int y = area.top(); y < area.bottom(); ++y) {
        auto const* now = reinterpret_cast<std::uint32_t const*>(from + fromStride * (y - bandTop)) + area.left();
        auto* shown = reinterpret_cast<std::uint32_t*>(to + toStride * y) + area.left();
        if (std::memcmp(now, shown, static_cast<std::size_t>(width) * 4) == 0)
            continue;
        int first = 0;
        while (now[first] == shown[first])
            ++first;
        int last = width - 1;
        while (now[last] == shown[last])
            --last;
        std::memcpy(shown + first, now + first, static_cast<std::size_t>(last - first + 1) * 4);
        left = std::min(left, area.left() + first);
        right = std::max(right, area.left() + last + 1);
        top = std::min(top, y);
        bottom = y + 1;
    }
    return PixelRect::fromLTRB(left, top, right, bottom);
}

// Asks for the area's shown pixels to be brought into the cache while the paint runs: between frames other work
// pushes them out, and the comparison would otherwise wait for each of their rows in turn (a page apart).
void prefetchArea(Surface const& target, PixelRect area)
{
    auto const* pixels = target.data();
    auto const stride = static_cast<std::size_t>(target.stride());
    constexpr int kLineBytes = 64;
    for (int y = area.top(); y < area.bottom(); ++y) {
        auto const* row = pixels + stride * y;
        for (int x = area.left() * 4; x < area.right() * 4; x += kLineBytes)
            __builtin_prefetch(row + x, 1);
        __builtin_prefetch(row + area.right() * 4 - 1, 1);
    }
}

} // namespace

// Zeroed memory mapped from the system at once, from a boundary of 2 MB, and asked for as large pages where the
// system gives them: a pointer that moves over the window reaches new columns of the band at every frame, which would
// take a page fault at each of their rows, and the rows of a strip lie a page apart, each costing a look-up of its
// page where small pages hold them.
class RegionPainter::BandPixels {
public:
    explicit BandPixels(std::size_t bytes)
        : m_mappedBytes(bytes + kLargePage)
    {
        m_mapped = mmap(nullptr, m_mappedBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m_mapped == MAP_FAILED)
            throw std::bad_alloc();
        auto const at = (reinterpret_cast<std::uintptr_t>(m_mapped) + kLargePage - 1) & ~(kLargePage - 1);
        m_words = reinterpret_cast<std::uint32_t*>(at);
        madvise(m_words, bytes & ~std::size_t {4095}, MADV_HUGEPAGE);
        system::mapPagesForWriting(m_words, bytes);
    }
    ~BandPixels() { munmap(m_mapped, m_mappedBytes); }
    BandPixels(BandPixels const&) = delete;
    BandPixels& operator=(BandPixels const&) = delete;

    std::uint32_t* words() const { return m_words; }

private:
    static constexpr std::uintptr_t kLargePage = std::uintptr_t {2} << 20;
    std::size_t m_mappedBytes;
    void* m_mapped;
    std::uint32_t* m_words;
};

RegionPainter::RegionPainter(std::size_t bandPixels)
    : m_bandPixels(bandPixels)
{
}

RegionPainter::~RegionPainter() = default;

void RegionPainter::reset()
{
    m_strips.clear();
    m_band.reset();
    m_pixels.reset();
}

PixelRect RegionPainter::repaint(Surface& shown, PixelRect area, Color background, PaintCallback const& paint)
{
    int const width = shown.width(), height = shown.height();
    area = area.intersection(PixelRect::fromXYWH(0, 0, width, height));
    if (area.empty())
        return {};
    if (!m_band || m_band->width() != width) {
        int const rows = static_cast<int>(std::clamp(
            m_bandPixels / static_cast<std::size_t>(width), std::size_t {1}, static_cast<std::size_t>(height)));
        m_strips.clear();
        m_band.reset();
        m_pixels = std::make_unique<BandPixels>(static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(rows));
        m_band = std::make_unique<Surface>(m_pixels->words(), width, rows, Surface::Borrowed::transparent);
        m_strips.resize(static_cast<std::size_t>(rows));
    }
    std::optional<PixelRect> changed;
    for (int top = area.top(); top < area.bottom(); top += m_band->height()) {
        PixelRect const strip = repaintStrip(shown,
            PixelRect::fromLTRB(area.left(), top, area.right(), std::min(top + m_band->height(), area.bottom())),
            background, paint);
        if (!strip.empty())
            changed = changed ? changed->expandToInclude(strip) : strip;
    }
    return changed.value_or(PixelRect {});
}

// Outside the strip, the band may hold anything: no pixel there is read.
PixelRect RegionPainter::repaintStrip(Surface& shown, PixelRect strip, Color background, PaintCallback const& paint)
{
    int const width = shown.width(), rows = strip.height();
    prefetchArea(shown, strip);
    {
        // The strip's rows of the band, however many a larger one left it: nothing is drawn below them. The strip
        // starts transparent (the words of whole pixels, as clearing them with Cairo leaves them).
        auto* words = reinterpret_cast<std::uint32_t*>(m_band->data());
        for (int y = 0; y < rows; ++y)
            std::fill_n(words + static_cast<std::size_t>(y) * width + strip.left(), strip.width(), 0u);
        auto& part = m_strips[static_cast<std::size_t>(rows - 1)];
        if (!part)
            part = std::make_unique<Surface>(words, width, rows, Surface::Borrowed::asTheyAre);
        Canvas canvas(*part, DevicePart {0, strip.top(), width, shown.height()});
        Rect const pixels = Rect::fromLTRB(strip.left(), strip.top(), strip.right(), strip.bottom());
        canvas.setRegionOfInterest(pixels);
        if (background.alpha() != 0) {
            Paint fill;
            fill.color = background;
            canvas.drawRect(pixels, fill);
        }
        paint(canvas);
    }
    // Reading the strip's pixels puts whatever Cairo still holds of the drawing into the band's words.
    std::as_const(*m_strips[static_cast<std::size_t>(rows - 1)]).data();
    return copyChanged(*m_band, strip.top(), shown, strip);
}

} // namespace inkvane
