#pragma once

#include "engine/painting/image.hpp"

#include <memory>
#include <vector>

namespace inkvane {

// An opaque image whose columns are red left of `greenFrom`, green up to `blueFrom` and blue from there: where a
// drawn part of it came from shows in its colour.
inline std::shared_ptr<Image> columnImage(int width, int height, int greenFrom, int blueFrom)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = x < greenFrom ? 255 : 0;
            p[1] = x >= greenFrom && x < blueFrom ? 255 : 0;
            p[2] = x >= blueFrom ? 255 : 0;
            p[3] = 255;
        }
    return Image::fromPixels(rgba, width, height, PixelFormat::rgba8888);
}

} // namespace inkvane
