#include "engine/painting/shape_raster_cache.hpp"

#include <algorithm>
#include <cstring>

namespace inkvane {

SurfaceRef imageSurface(int width, int height, cairo_format_t format)
{
    return SurfaceRef(cairo_image_surface_create(format, width, height), cairo_surface_destroy);
}

ShapeRasterCache& ShapeRasterCache::forThisThread()
{
    thread_local ShapeRasterCache rasters;
    return rasters;
}

SurfaceRef ShapeRasterCache::find(std::vector<double> const& inputs)
{
    const size_t key = hashOf(inputs);
    return found(std::find_if(m_entries.begin(), m_entries.end(),
        [&](Entry const& e) { return e.key == key && e.drawn.empty() && e.inputs == inputs; }));
}

SurfaceRef ShapeRasterCache::find(cairo_surface_t* layer, double sigma)
{
    const std::vector<double> inputs = dimensionsOf(layer, sigma);
    const size_t key = hashOf(inputs);
    const size_t size = bytes(layer);
    return found(std::find_if(m_entries.begin(), m_entries.end(), [&](Entry const& e) {
        return e.key == key && e.drawn.size() == size && e.inputs == inputs
            && std::memcmp(e.drawn.data(), pixels(layer), size) == 0;
    }));
}

std::vector<uint8_t> ShapeRasterCache::drawn(cairo_surface_t* layer)
{
    const size_t size = bytes(layer);
    if (size > kLargestComparedKept)
        return {};
    return std::vector<uint8_t>(pixels(layer), pixels(layer) + size);
}

void ShapeRasterCache::keep(std::vector<double> inputs, SurfaceRef raster)
{
    keep(std::move(inputs), {}, std::move(raster));
}

void ShapeRasterCache::keep(double sigma, std::vector<uint8_t> drawn, SurfaceRef blurred)
{
    if (drawn.empty())
        return;
    std::vector<double> dimensions = dimensionsOf(blurred.get(), sigma);
    keep(std::move(dimensions), std::move(drawn), std::move(blurred));
}

size_t ShapeRasterCache::hashOf(std::vector<double> const& inputs)
{
    uint64_t key = inputs.size();
    for (double d : inputs) {
        uint64_t bits = 0;
        if (d != 0)
            std::memcpy(&bits, &d, sizeof bits);
        key = (key ^ bits ^ (bits >> 29)) * 0x100000001B3ull;
    }
    return static_cast<size_t>(key ^ (key >> 32));
}

SurfaceRef ShapeRasterCache::found(std::vector<Entry>::iterator it)
{
    if (it == m_entries.end())
        return nullptr;
    it->used = ++m_clock;
    return it->raster;
}

void ShapeRasterCache::keep(std::vector<double> inputs, std::vector<uint8_t> drawn, SurfaceRef raster)
{
    if (bytes(raster.get()) > kLargestKept)
        return;
    const size_t size = bytes(raster.get()) + drawn.size();
    const size_t key = hashOf(inputs);
    m_entries.push_back(Entry {std::move(inputs), key, std::move(drawn), std::move(raster), size, ++m_clock});
    m_bytes += size;
    while (m_entries.size() > kEntries || m_bytes > kBytesKept) {
        std::iter_swap(std::min_element(m_entries.begin(), m_entries.end(),
                           [](Entry const& a, Entry const& b) { return a.used < b.used; }),
            m_entries.end() - 1);
        m_bytes -= m_entries.back().size;
        m_entries.pop_back();
    }
}

std::vector<double> ShapeRasterCache::dimensionsOf(cairo_surface_t* layer, double sigma)
{
    return {double(cairo_image_surface_get_width(layer)), double(cairo_image_surface_get_height(layer)),
        double(cairo_image_surface_get_stride(layer)), sigma};
}

} // namespace inkvane
