#include "platform/coregraphics/image.hpp"

#include <algorithm>
#include <cstdlib>

namespace inkvane::coregraphics {

std::shared_ptr<Image> Image::filled(int width, int height, std::uint32_t bgra)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    std::size_t const count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    auto* words = static_cast<std::uint32_t*>(std::malloc(count * 4));
    if (!words)
        return nullptr;
    std::fill_n(words, count, bgra);
    std::shared_ptr<void> owner(words, std::free);
    return std::make_shared<Image>(std::make_shared<x11::CapturedPixels>(
        width, height, static_cast<std::size_t>(width) * 4, reinterpret_cast<std::uint8_t*>(words), owner));
}

} // namespace inkvane::coregraphics
