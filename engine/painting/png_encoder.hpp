#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace inkvane {

// Premultiplied ARGB32 pixels as Cairo keeps them (the bytes B, G, R, A of each word in memory), rows of stride
// bytes.
struct PremultipliedPixels {
    std::uint8_t const* data = nullptr;
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
};

// A PNG file of the pixels: 8-bit RGBA, not premultiplied. Bands of rows are filtered (Up) and deflated on all cores
// at once, into one zlib stream in the file.
// Nothing is copied whole: each band is converted row by row as it is deflated. None when the pixels are empty or an
// encoder fails; throws std::bad_alloc.
std::optional<std::vector<std::uint8_t>> encodePng(PremultipliedPixels pixels);

} // namespace inkvane
