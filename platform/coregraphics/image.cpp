#include "platform/coregraphics/image.hpp"

namespace inkvane::coregraphics {

std::shared_ptr<Image> Image::filled(int width, int height, std::uint32_t bgra)
{
    auto pixels = x11::CapturedPixels::filled(width, height, bgra);
    return pixels ? std::make_shared<Image>(std::move(pixels)) : nullptr;
}

} // namespace inkvane::coregraphics
