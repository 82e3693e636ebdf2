#include "logic/window_v2/services/screenshot_pixels.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace inkvane {

std::vector<std::uint8_t> cropRgba(std::vector<std::uint8_t> const& source, int imageWidth, PixelRect r)
{
    std::vector<std::uint8_t> out(std::size_t(r.width()) * r.height() * 4);
    std::size_t const rowBytes = std::size_t(r.width()) * 4;
    for (int y = 0; y < r.height(); ++y) {
        std::size_t const from = (std::size_t(r.top + y) * imageWidth + r.left) * 4;
        if (from + rowBytes > source.size())
            throw std::out_of_range("RangeError: crop row " + std::to_string(y) + " lies outside the image");
        std::copy_n(source.begin() + from, rowBytes, out.begin() + std::size_t(y) * rowBytes);
    }
    return out;
}

std::vector<std::uint8_t> bgraToRgba(CaptureResult const& frame)
{
    if (frame.width <= 0 || frame.height <= 0 || std::int64_t {frame.stride} < std::int64_t {4} * frame.width
        || frame.pixels.size() < std::size_t(frame.stride) * frame.height)
        throw std::invalid_argument("Invalid argument(s): captured frame " + std::to_string(frame.width) + "x"
            + std::to_string(frame.height) + " with " + std::to_string(frame.stride) + " bytes a row");
    std::vector<std::uint8_t> rgba(std::size_t(frame.width) * frame.height * 4);
    for (int y = 0; y < frame.height; ++y) {
        std::uint8_t const* in = frame.pixels.data() + std::size_t(y) * frame.stride;
        std::uint8_t* out = rgba.data() + std::size_t(y) * frame.width * 4;
        for (int x = 0; x < frame.width; ++x, in += 4, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = in[3];
        }
    }
    return rgba;
}

} // namespace inkvane
