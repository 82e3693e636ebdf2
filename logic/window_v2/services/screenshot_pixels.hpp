#pragma once

#include "packages/glimpser/lib/capture_records.hpp"

#include <cstdint>
#include <vector>

// The pixel work of screenshots, on the UI loop: the captured frame turned into image bytes, and crops of them.
namespace inkvane {

// A rectangle of an image in whole pixels.
struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

// BGRA rows of frame.stride bytes (padding after 4 x width bytes skipped) as tightly packed RGBA rows. Throws
// std::invalid_argument when the sizes do not describe the pixels held.
std::vector<std::uint8_t> bgraToRgba(CaptureResult const& frame);

// The rectangle's pixels of tightly packed RGBA rows of imageWidth pixels. Throws std::out_of_range ("RangeError: …")
// when a row lies outside the source.
std::vector<std::uint8_t> cropRgba(std::vector<std::uint8_t> const& source, int imageWidth, PixelRect rect);

} // namespace inkvane
