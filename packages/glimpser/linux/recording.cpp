// Region and window recording into MP4 files: a capture stream feeds a video handler on a serial queue.
#include "capture_streams.hpp"
#include "glimpser_state.hpp"
#include "task_handoff.hpp"
#include "video_recording_handler.hpp"

#include "platform/appkit/screen.hpp"
#include "platform/dispatch/queue.hpp"
#include "platform/dispatch/semaphore.hpp"
#include "platform/screencapture/stream.hpp"
#include "platform/system/system_info.hpp"

#include <chrono>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace inkvane::glimpser {

struct Recording {
    std::shared_ptr<screencapture::Stream> stream;
    std::shared_ptr<VideoRecordingHandler> handler;
    // Where the handler takes the stream's samples, one at a time.
    std::shared_ptr<dispatch::SerialQueue> queue;
};

} // namespace inkvane::glimpser

namespace {

namespace sc = inkvane::screencapture;
using inkvane::glimpser::Recording;
using inkvane::glimpser::State;
using inkvane::glimpser::TaskHandoff;
using inkvane::glimpser::VideoRecordingHandler;
using namespace std::chrono_literals;

constexpr auto kTimeout = 10s;
constexpr char kRecordingQueueLabel[] = "com.inkvane.recording";

bool recordingAvailable() { return inkvane::system::osAtLeast(12, 3); }

// What a start task ends with: a running recording, or the error text.
struct StartOutcome {
    std::shared_ptr<Recording> recording;
    std::string error;
};

// What the stop task ends with; over tells whether the recording is gone (also when its file failed).
struct StopOutcome {
    bool over = false;
    std::string error;
};

StartOutcome failed(std::string text) { return {nullptr, std::move(text)}; }

// A stream the export no longer waits for is stopped, and its unfinished file goes with its handler.
void abandon(StartOutcome outcome)
{
    if (outcome.recording)
        inkvane::glimpser::awaitStopCapture(*outcome.recording->stream);
}

// The backing scale of the first screen that the window's frame meets, else the main screen's, else 1.
float screenScaleForWindow(sc::Window const& window)
{
    auto const screens = inkvane::appkit::Screen::screens();
    auto const& w = window.frame;
    for (auto const& screen : screens) {
        auto const f = screen->frame();
        if (w.x < f.x + f.width && f.x < w.x + w.width && w.y < f.y + f.height && f.y < w.y + w.height)
            return static_cast<float>(screen->backingScaleFactor());
    }
    auto const main = inkvane::appkit::Screen::mainScreen();
    return main ? static_cast<float>(main->backingScaleFactor()) : 1.0f;
}

// A size in points as whole pixels, truncated; beyond the int range it stays at the largest int, which no writer
// takes.
int pixelSize(double points, float scale)
{
    double const pixels = points * static_cast<double>(scale);
    if (!(pixels > 0))
        return 0;
    return pixels >= static_cast<double>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                          : static_cast<int>(pixels);
}

sc::StreamConfiguration recordingConfiguration(int pixelWidth, int pixelHeight)
{
    sc::StreamConfiguration configuration;
    configuration.width = pixelWidth;
    configuration.height = pixelHeight;
    configuration.pixelFormat = sc::kPixelFormat32Bgra;
    configuration.showsCursor = true;
    configuration.minimumFrameInterval = {1, 30};
    configuration.queueDepth = 5;
    return configuration;
}

// Makes the handler and the stream and starts capturing; errorPrefix names the kind of recording in failures.
StartOutcome startStream(sc::ContentFilter filter, sc::StreamConfiguration const& configuration,
    std::string const& path, std::string const& errorPrefix)
{
    inkvane::media::Error reason;
    auto handler = VideoRecordingHandler::create(path, configuration.width, configuration.height, &reason);
    if (!handler)
        return failed("Failed to create recording handler: " + reason.localizedDescription);
    auto queue = std::make_shared<inkvane::dispatch::SerialQueue>(kRecordingQueueLabel);
    auto recording
        = std::make_shared<Recording>(Recording {sc::Stream::create(std::move(filter), configuration), handler, queue});
    sc::Error error;
    if (!recording->stream->addStreamOutput(
            handler, sc::OutputType::screen, [queue](inkvane::dispatch::Task task) { queue->async(std::move(task)); },
            &error))
        return failed(errorPrefix + error.localizedDescription);
    if (auto e = inkvane::glimpser::awaitStartCapture(*recording->stream))
        return failed(errorPrefix + e->localizedDescription);
    return {recording, {}};
}

struct Region {
    int x, y, width, height;
};

// Whether the region, in the points of display, meets any of displays.
bool onSomeDisplay(Region const& region, sc::Display const& display, std::vector<sc::Display> const& displays)
{
    double const left = display.frame.x + region.x, top = display.frame.y + region.y;
    double const right = left + region.width, bottom = top + region.height;
    for (auto const& d : displays) {
        auto const& f = d.frame;
        if (left < f.x + f.width && f.x < right && top < f.y + f.height && f.y < bottom)
            return true;
    }
    return false;
}

StartOutcome regionStartTask(Region region, std::string const& path, std::vector<std::int32_t> const& excludeIds)
{
    std::string const prefix = "Failed to start recording: ";
    // A negative size would record a different place than the one named.
    if (region.width < 0 || region.height < 0)
        return failed("Region has invalid dimensions");
    auto const content = inkvane::glimpser::awaitShareableContent();
    if (!content.shareable)
        return failed(prefix + content.error->localizedDescription);
    if (content.shareable->displays().empty())
        return failed("No display found");
    auto const& display = content.shareable->displays().front();
    if (region.width > 0 && region.height > 0 && !onSomeDisplay(region, display, content.shareable->displays()))
        return failed("Region is off every display");
    std::vector<sc::Window> excluded;
    for (auto const id : excludeIds) {
        for (auto const& window : content.shareable->windows()) {
            if (id >= 0 && window.windowId == static_cast<std::uint32_t>(id)) {
                excluded.push_back(window);
                break;
            }
        }
    }
    sc::ContentFilter filter(display, excluded);
    float const scale
        = inkvane::system::osAtLeast(14) ? filter.pointPixelScale() : inkvane::glimpser::screenScaleForDisplay(display);
    int const pixelWidth = pixelSize(region.width, scale);
    int const pixelHeight = pixelSize(region.height, scale);
    auto configuration = recordingConfiguration(pixelWidth, pixelHeight);
    // In pixels: the stream takes its source rectangle in the display's pixels.
    configuration.sourceRect = inkvane::appkit::Rect {region.x * static_cast<double>(scale),
        region.y * static_cast<double>(scale), static_cast<double>(pixelWidth), static_cast<double>(pixelHeight)};
    configuration.scalesToFit = false;
    return startStream(std::move(filter), configuration, path, prefix);
}

StartOutcome windowStartTask(std::int64_t windowId, std::string const& path)
{
    std::string const prefix = "Failed to start window recording: ";
    auto const content = inkvane::glimpser::awaitShareableContent();
    if (!content.shareable)
        return failed(prefix + content.error->localizedDescription);
    auto const number = inkvane::glimpser::windowNumber(windowId);
    sc::Window const* window = nullptr;
    for (auto const& w : content.shareable->windows()) {
        if (number && w.windowId == *number) {
            window = &w;
            break;
        }
    }
    if (!window)
        return failed("Window not found with ID " + std::to_string(windowId));
    sc::ContentFilter filter(*window);
    float const scale = inkvane::system::osAtLeast(14) ? filter.pointPixelScale() : screenScaleForWindow(*window);
    int const pixelWidth = pixelSize(window->frame.width, scale);
    int const pixelHeight = pixelSize(window->frame.height, scale);
    if (pixelWidth <= 0 || pixelHeight <= 0)
        return failed("Window has invalid dimensions");
    return startStream(std::move(filter), recordingConfiguration(pixelWidth, pixelHeight), path, prefix);
}

// Waits until the handler has taken every sample queued for it so far.
void drain(inkvane::dispatch::SerialQueue& queue)
{
    auto drained = std::make_shared<inkvane::dispatch::Semaphore>();
    queue.async([drained] { drained->signal(); });
    drained->wait();
}

StopOutcome stopTask(std::shared_ptr<Recording> const& recording)
{
    if (auto e = inkvane::glimpser::awaitStopCapture(*recording->stream))
        return {false, "Failed to stop recording: " + e->localizedDescription};
    // Every frame captured before the stop goes into the file, also when the writer is behind.
    drain(*recording->queue);
    // A file that could not be completed is a failed stop, though the recording is over.
    if (auto e = recording->handler->finish())
        return {true, "Failed to stop recording: " + e->localizedDescription};
    return {true, {}};
}

// The checks both starts make, in order; false with the error text set.
bool mayStart(State& s, char const* outputPath)
{
    if (!recordingAvailable())
        s.fail("Video recording requires macOS 12.3 or later");
    else if (!s.requireInitialised())
        return false;
    else if (s.recording)
        s.fail("Already recording");
    else if (!outputPath)
        s.fail("Output path is required");
    else
        return true;
    return false;
}

// Runs a start task on the shared pool and waits for it at most kTimeout. A start that takes longer is abandoned:
// whatever it starts later is stopped again and leaves no state behind.
template <typename Task> int32_t startRecording(char const* outputPath, Task task)
{
    return inkvane::glimpser::guarded(0, [&] {
        auto& s = inkvane::glimpser::state();
        std::lock_guard lock(s.mutex);
        if (!mayStart(s, outputPath))
            return 0;
        auto handoff = std::make_shared<TaskHandoff<StartOutcome>>(abandon);
        inkvane::dispatch::globalAsync(inkvane::dispatch::QualityOfService::defaultClass,
            [handoff, task = std::move(task), path = std::string(outputPath)] { handoff->deliver(task(path)); });
        auto outcome = handoff->await(kTimeout);
        if (!outcome) {
            s.fail("Recording start timed out");
            return 0;
        }
        if (!outcome->recording) {
            s.fail(std::move(outcome->error));
            return 0;
        }
        s.recording = std::move(outcome->recording);
        return 1;
    });
}

} // namespace

extern "C" {

GLIMPSER_API int32_t capture_start_recording(int32_t x, int32_t y, int32_t width, int32_t height,
    char const* output_path, int32_t const* exclude_ids, int32_t exclude_count)
{
    std::vector<std::int32_t> ids;
    if (exclude_ids && exclude_count >= 1)
        ids.assign(exclude_ids, exclude_ids + exclude_count);
    return startRecording(output_path, [region = Region {x, y, width, height}, ids](std::string const& path) {
        return regionStartTask(region, path, ids);
    });
}

GLIMPSER_API int32_t capture_start_recording_window(int64_t window_id, char const* output_path)
{
    return startRecording(
        output_path, [window_id](std::string const& path) { return windowStartTask(window_id, path); });
}

GLIMPSER_API int32_t capture_stop_recording(void)
{
    return inkvane::glimpser::guarded(0, [] {
        auto& s = inkvane::glimpser::state();
        std::lock_guard lock(s.mutex);
        if (!recordingAvailable()) {
            s.fail("Video recording requires macOS 12.3 or later");
            return 0;
        }
        if (!s.recording) {
            s.fail("Not recording");
            return 0;
        }
        auto handoff = std::make_shared<TaskHandoff<StopOutcome>>(nullptr);
        inkvane::dispatch::globalAsync(inkvane::dispatch::QualityOfService::defaultClass,
            [handoff, recording = s.recording] { handoff->deliver(stopTask(recording)); });
        auto outcome = handoff->await(kTimeout);
        if (!outcome) {
            // The stop goes on by itself and completes the file; the recording is no longer ours to stop.
            s.recording.reset();
            s.fail("Recording stop timed out");
            return 0;
        }
        if (outcome->over)
            s.recording.reset();
        if (!outcome->error.empty()) {
            s.fail(std::move(outcome->error));
            return 0;
        }
        return 1;
    });
}

GLIMPSER_API int32_t capture_is_recording(void)
{
    auto& s = inkvane::glimpser::state();
    std::lock_guard lock(s.mutex);
    return recordingAvailable() && s.recording ? 1 : 0;
}

} // extern "C"
