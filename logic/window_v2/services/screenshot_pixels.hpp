#pragma once

#include "packages/glimpser/lib/capture_records.hpp"
#include "platform/display/pixel_rect.hpp"

#include <cstdint>
#include <memory>
#include <vector>

// The pixel work of screenshots on the UI loop: the captured frame made an image, and crops checked against it.
namespace inkvane {

class Image;

// The image of the frame's BGRA rows of frame.stride bytes (the padding after 4 x width bytes left unread): the
// frame's pixels, copied or lent, become the image's, without a copy. Throws std::invalid_argument when the sizes do
// not describe the pixels held.
std::shared_ptr<Image> desktopImage(CaptureResult frame);

// Throws std::out_of_range ("RangeError: …") when a row of the rectangle lies outside an image of that size.
void checkCrop(int imageWidth, int imageHeight, PixelRect rect);

} // namespace inkvane
