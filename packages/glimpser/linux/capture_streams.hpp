#pragma once

#include "platform/screencapture/stream.hpp"

#include <memory>
#include <optional>

// The blocking steps that the capture and recording tasks take with capture streams. They run on worker threads and
// wait there for the stream's completions, as awaits would.
namespace inkvane::glimpser {

struct Content {
    std::shared_ptr<screencapture::ShareableContent> shareable;
    std::optional<screencapture::Error> error; // set when shareable is null
};

// The displays and on-screen windows now, desktop windows included.
Content awaitShareableContent();

// Starts or stops stream and waits for it; the stream's error when that failed.
std::optional<screencapture::Error> awaitStartCapture(screencapture::Stream& stream);
std::optional<screencapture::Error> awaitStopCapture(screencapture::Stream& stream);

// The scale of the first screen whose frame matches the display's within a point, else the main screen's, else 1.
float screenScaleForDisplay(screencapture::Display const& display);

} // namespace inkvane::glimpser
