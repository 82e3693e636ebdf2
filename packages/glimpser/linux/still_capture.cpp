// Desktop and window stills: the main display through the window server's image, or every display through capture
// streams when windows are to be left out.
#include "composite_capture.hpp"
#include "glimpser_state.hpp"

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

// The image's pixels become the frame record's, without a copy; the frame holds the image until it is released.
CaptureFrame* frameFromImage(State& s, std::shared_ptr<cg::Image> image)
{
    if (image->bytesPerRow() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        s.fail("Failed to create bitmap context");
        return nullptr;
    }
    // Callers only read the frame's pixels.
    CaptureFrame const record {const_cast<std::uint8_t*>(image->data()), image->width(), image->height(),
        static_cast<std::int32_t>(image->bytesPerRow())};
    return s.setFrame(record, std::move(image));
}

CaptureFrame* captureMainDisplay(State& s)
{
    // The other clients' drawing waits (a compositing manager repaints the whole screen when an overlay's opacity
    // changes, as it does at a screenshot hotkey).
    cg::WindowServerHold hold;
    auto image = cg::windowListCreateImage(cg::displayBounds(cg::mainDisplayId()), cg::kWindowListOptionOnScreenOnly,
        cg::kNullWindowId, cg::kWindowImageBoundsIgnoreFraming);
    if (!nonEmpty(image)) {
        s.fail("Failed to capture screen image");
        return nullptr;
    }
    return frameFromImage(s, std::move(image));
}

} // namespace

extern "C" {

GLIMPSER_API CaptureFrame* capture_frame_ex(ExcludeList const* exclude, int32_t show_cursor)
{
    return inkvane::glimpser::initialisedCall<CaptureFrame*>(nullptr, [&](State& s) -> CaptureFrame* {
        s.releaseFrame();
        auto const excluded = exclusionSet(exclude);
        if (inkvane::system::osAtLeast(12, 3) && !excluded.empty())
            return inkvane::glimpser::captureAllDisplays(s, excluded, show_cursor != 0);
        return captureMainDisplay(s);
    });
}

GLIMPSER_API CaptureFrame* capture_frame(ExcludeList const* exclude) { return capture_frame_ex(exclude, 0); }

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
        return frameFromImage(s, std::move(image));
    });
}

} // extern "C"
