#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Drawing helpers of this library's own, hidden from its users: calls to them bind within it, as calls within one
// file do, and the per-row blends cost no indirection.
#pragma GCC visibility push(hidden)

namespace inkvane {

using SurfaceRef = std::shared_ptr<cairo_surface_t>;

SurfaceRef imageSurface(int width, int height, cairo_format_t format = CAIRO_FORMAT_ARGB32);

// Rasters of shapes lately made, blurred layers and unblurred coverage masks alike: the drawn cursor draws the same
// few small shapes again at every pointer move. A raster is found by the inputs that alone decide its pixels where
// the drawing has them, or else (a blurred layer) by the pixels drawn into it before the blur. Only small rasters are
// kept; the least recently used go first.
class ShapeRasterCache {
public:
    // What the inputs of a shape start with: the kind of shape that the numbers after it describe.
    enum class Tag { line = 1, circle = 2, path = 3 };
    static constexpr size_t kLargestKept = 512 * 1024;
    static ShapeRasterCache& forThisThread();
    // The raster kept for the inputs that alone decide it.
    SurfaceRef find(std::vector<double> const& inputs);
    // The blur of what is drawn in the layer, when that was blurred lately with the same sigma.
    SurfaceRef find(cairo_surface_t* layer, double sigma);
    static std::vector<uint8_t> drawn(cairo_surface_t* layer);
    void keep(std::vector<double> inputs, SurfaceRef raster);
    void keep(double sigma, std::vector<uint8_t> drawn, SurfaceRef blurred);

private:
    static constexpr size_t kEntries = 32;
    static constexpr size_t kBytesKept = 4 * 1024 * 1024;
    // A raster found by its inputs (up to kLargestKept) costs nothing to find: the cursor's blurred layer at a device
    // pixel ratio of 3 is kept (the badge's glow is some 270 pixels square there). One found by its drawn pixels is
    // compared byte for byte.
    static constexpr size_t kLargestComparedKept = 64 * 1024;
    struct Entry {
        std::vector<double> inputs;
        size_t key; // the hash of the inputs, compared first
        std::vector<uint8_t> drawn; // empty where the inputs alone find the raster
        SurfaceRef raster;
        size_t size; // the bytes of the raster and of the pixels drawn
        uint64_t used; // when it was last kept or found: the least recently used goes first
    };
    // Equal inputs hash alike: both zeros as one.
    static size_t hashOf(std::vector<double> const& inputs);
    SurfaceRef found(std::vector<Entry>::iterator it);
    void keep(std::vector<double> inputs, std::vector<uint8_t> drawn, SurfaceRef raster);
    static std::vector<double> dimensionsOf(cairo_surface_t* layer, double sigma);
    static uint8_t* pixels(cairo_surface_t* layer) { return cairo_image_surface_get_data(layer); }
    static size_t bytes(cairo_surface_t* layer)
    {
        return static_cast<size_t>(cairo_image_surface_get_stride(layer)) * cairo_image_surface_get_height(layer);
    }

    std::vector<Entry> m_entries;
    size_t m_bytes = 0;
    uint64_t m_clock = 0;
};

} // namespace inkvane

#pragma GCC visibility pop
