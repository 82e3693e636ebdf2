#include "logic/window_v2/services/screenshot_pixels.hpp"

#include "engine/painting/image.hpp"

#include <stdexcept>
#include <string>
#include <utility>

namespace inkvane {

void checkCrop(int imageWidth, int imageHeight, PixelRect r)
{
    for (int y : {r.top(), r.bottom() - 1}) {
        if (r.height() > 0 && (y < 0 || y >= imageHeight || r.left() < 0 || r.right() > imageWidth))
            throw std::out_of_range("RangeError: crop row " + std::to_string(y - r.top()) + " lies outside the image");
    }
}

std::shared_ptr<Image> desktopImage(CaptureResult frame)
{
    if (frame.width <= 0 || frame.height <= 0 || std::int64_t {frame.stride} < std::int64_t {4} * frame.width
        || frame.bytes().size() < std::size_t(frame.stride) * frame.height)
        throw std::invalid_argument("Invalid argument(s): captured frame " + std::to_string(frame.width) + "x"
            + std::to_string(frame.height) + " with " + std::to_string(frame.stride) + " bytes a row");
    if (frame.lent)
        return Image::adopt(std::move(frame.lent), frame.lentPixels, frame.lentSize, frame.width, frame.height,
            std::size_t(frame.stride));
    return Image::adopt(std::move(frame.pixels), frame.width, frame.height, std::size_t(frame.stride));
}

} // namespace inkvane
