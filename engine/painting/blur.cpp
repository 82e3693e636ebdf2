#include "engine/painting/blur.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace inkvane {

namespace {

// One pass of a Gaussian blur along rows (step 4) or columns (step = stride) over premultiplied ARGB32 bytes.
// Transparent pixels add nothing to a sum, so only the span of a line between its first and last visible pixel is
// summed (the sums come out the same), and a line without any is left as it is.
void blurPass(uint8_t* data, int count, int lines, int step, int lineStep, std::vector<float> const& kernel)
{
    int radius = static_cast<int>(kernel.size() / 2);
    std::vector<float> line(static_cast<size_t>(count) * 4);
    for (int l = 0; l < lines; ++l) {
        uint8_t* base = data + static_cast<size_t>(lineStep) * l;
        int first = count, last = -1;
        for (int i = 0; i < count; ++i) {
            uint32_t word;
            std::memcpy(&word, base + static_cast<size_t>(step) * i, 4);
            if (word != 0) {
                first = std::min(first, i);
                last = i;
            }
            for (int c = 0; c < 4; ++c)
                line[i * 4 + c] = base[static_cast<size_t>(step) * i + c];
        }
        if (last < 0)
            continue;
        for (int i = std::max(0, first - radius); i <= std::min(count - 1, last + radius); ++i) {
            float acc[4] = {0, 0, 0, 0};
            int from = std::max(first, i - radius), to = std::min(last, i + radius);
            for (int j = from; j <= to; ++j) {
                float w = kernel[j - i + radius];
                for (int c = 0; c < 4; ++c)
                    acc[c] += w * line[j * 4 + c];
            }
            for (int c = 0; c < 4; ++c)
                base[static_cast<size_t>(step) * i + c] = static_cast<uint8_t>(std::clamp(acc[c] + 0.5f, 0.f, 255.f));
        }
    }
}

} // namespace

void gaussianBlur(cairo_surface_t* surface, double sigma)
{
    int radius = static_cast<int>(std::ceil(sigma * 3));
    if (radius < 1)
        return;
    std::vector<float> kernel(static_cast<size_t>(radius) * 2 + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += kernel[i + radius] = static_cast<float>(std::exp(-(i * i) / (2 * sigma * sigma)));
    for (float& k : kernel)
        k = static_cast<float>(k / sum);
    cairo_surface_flush(surface);
    uint8_t* data = cairo_image_surface_get_data(surface);
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    blurPass(data, w, h, 4, stride, kernel);
    blurPass(data, h, w, stride, 4, kernel);
    cairo_surface_mark_dirty(surface);
}

} // namespace inkvane
