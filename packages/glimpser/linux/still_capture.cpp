// Desktop and window stills: the main display through the window server's image, or every display through capture
// streams when windows are to be left out.
#include "composite_capture.hpp"
#include "glimpser_state.hpp"

#include "platform/coregraphics/bitmap_context.hpp"
#include "platform/coregraphics/display.hpp"
#include "platform/coregraphics/window_image.hpp"
#include "platform/coregraphics/window_list.hpp"
#include "platform/system/system_info.hpp"

#include <cstdlib>
#include <limits>
#include <set>

namespace cg = inkvane::coregraphics;
using inkvane::glimpser::State;

namespace {

std::set<std::uint32_t> exclusionSet(ExcludeList const* exclude)
{
    std::set<std::uint32_t> set;
    if (!exclude || exclude->count < 1 || !exclude->handles)
        return set;
    for (std::int32_t i = 0; i < exclude->count; ++i) {
        // An id outside the window-number range names no window; truncating it could name another.
        if (auto number = inkvane::glimpser::windowNumber(exclude->handles[i]))
            set.insert(*number);
    }
    return set;
}

cg::Image const* nonEmpty(std::shared_ptr<cg::Image> const& image)
{
    return image && image->width() > 0 && image->height() > 0 ? image.get() : nullptr;
}

// Draws image into a new zero-filled buffer that becomes the frame record.
CaptureFrame* frameFromImage(State& s, cg::Image const& image)
{
    auto const width = static_cast<std::size_t>(image.width());
    auto const height = static_cast<std::size_t>(image.height());
    if (width > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) / 4) {
        s.fail("Failed to create bitmap context");
        return nullptr;
    }
    std::size_t const stride = 4 * width;
    // Zero-filled, so that pixels the image leaves transparent read as transparent black.
    auto* buffer = static_cast<std::uint8_t*>(std::calloc(height, stride));
    auto context = buffer ? cg::BitmapContext::create(buffer, width, height, 8, stride, cg::ColorSpace::deviceRgb,
                       cg::kImageAlphaPremultipliedFirst | cg::kBitmapByteOrder32Little)
                          : nullptr;
    if (!context) {
        std::free(buffer);
        s.fail("Failed to create bitmap context");
        return nullptr;
    }
    context->drawImage({0, 0, static_cast<double>(width), static_cast<double>(height)}, image);
    s.frame = {buffer, image.width(), image.height(), static_cast<std::int32_t>(stride)};
    return &s.frame;
}

CaptureFrame* captureMainDisplay(State& s)
{
    auto image = cg::windowListCreateImage(cg::displayBounds(cg::mainDisplayId()), cg::kWindowListOptionOnScreenOnly,
        cg::kNullWindowId, cg::kWindowImageBoundsIgnoreFraming);
    if (!nonEmpty(image)) {
        s.fail("Failed to capture screen image");
        return nullptr;
    }
    return frameFromImage(s, *image);
}

} // namespace

extern "C" {

GLIMPSER_API CaptureFrame* capture_frame_ex(const ExcludeList* exclude, int32_t show_cursor)
{
    return inkvane::glimpser::initialisedCall<CaptureFrame*>(nullptr, [&](State& s) -> CaptureFrame* {
        s.releaseFrame();
        auto const excluded = exclusionSet(exclude);
        if (inkvane::system::osAtLeast(12, 3) && !excluded.empty())
            return inkvane::glimpser::captureAllDisplays(s, excluded, show_cursor != 0);
        return captureMainDisplay(s);
    });
}

GLIMPSER_API CaptureFrame* capture_frame(const ExcludeList* exclude) { return capture_frame_ex(exclude, 0); }

GLIMPSER_API CaptureFrame* capture_window(int64_t window_id)
{
    return inkvane::glimpser::initialisedCall<CaptureFrame*>(nullptr, [&](State& s) -> CaptureFrame* {
        s.releaseFrame();
        auto const number = inkvane::glimpser::windowNumber(window_id);
        auto const entries = number ? cg::copyWindowInfo(cg::kWindowListOptionIncludingWindow, *number) : std::nullopt;
        if (!entries || entries->empty() || !entries->front().bounds) {
            s.fail("Window not found or has no bounds");
            return nullptr;
        }
        auto image = cg::windowListCreateImage(*entries->front().bounds, cg::kWindowListOptionIncludingWindow, *number,
            cg::kWindowImageBoundsIgnoreFraming);
        if (!nonEmpty(image)) {
            s.fail("Failed to capture window image");
            return nullptr;
        }
        return frameFromImage(s, *image);
    });
}

} // extern "C"
