#pragma once

#include "platform/appkit/geometry.hpp"
#include "platform/coregraphics/window_list.hpp"
#include "platform/dispatch/run_loop.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Shareable content and capture streams: displays and windows that can be captured, a filter that leaves windows
// out, and a stream that delivers frames of one display to an output on a dispatch queue. Streams read the screen
// on threads of their own and never need the main thread.
namespace inkvane::screencapture {

struct Error {
    std::string localizedDescription;
};

struct Display {
    std::uint32_t displayId = 0;
    appkit::Rect frame; // top-left points
    int width = 0; // points
    int height = 0;
};

struct Window {
    coregraphics::WindowId windowId = 0;
    appkit::Rect frame; // top-left points
};

class ShareableContent {
public:
    ShareableContent(std::vector<Display> displays, std::vector<Window> windows)
        : m_displays(std::move(displays))
        , m_windows(std::move(windows))
    {
    }
    using Completion = std::function<void(std::shared_ptr<ShareableContent>, std::optional<Error>)>;
    // The displays (main display first) and windows (front to back) now; completion runs on a global queue.
    static void get(bool excludingDesktopWindows, bool onScreenWindowsOnly, Completion completion);

    std::vector<Display> const& displays() const { return m_displays; }
    std::vector<Window> const& windows() const { return m_windows; }

private:
    std::vector<Display> m_displays;
    std::vector<Window> m_windows;
};

// One display without some windows, or one window alone wherever it is.
class ContentFilter {
public:
    ContentFilter(Display display, std::vector<Window> excludingWindows)
        : m_display(display)
        , m_excluded(std::move(excludingWindows))
    {
    }
    explicit ContentFilter(Window desktopIndependentWindow)
        : m_window(desktopIndependentWindow)
    {
    }
    Display const& display() const { return m_display; }
    std::vector<Window> const& excludedWindows() const { return m_excluded; }
    std::optional<Window> const& window() const { return m_window; }
    // Pixels per point of the filtered content.
    float pointPixelScale() const;

private:
    Display m_display;
    std::vector<Window> m_excluded;
    std::optional<Window> m_window;
};

struct Time {
    std::int64_t value = 0;
    std::int32_t timescale = 1;
    double seconds() const { return timescale > 0 ? static_cast<double>(value) / timescale : 0.0; }
};

inline constexpr std::uint32_t kPixelFormat32Bgra = 0x42475241; // 'BGRA'

struct StreamConfiguration {
    int width = 0; // pixels of each frame
    int height = 0;
    std::uint32_t pixelFormat = kPixelFormat32Bgra;
    bool showsCursor = true;
    Time minimumFrameInterval {0, 1};
    // Samples an output may have waiting on its queue; a frame that finds them all waiting is dropped.
    int queueDepth = 3;
    // The part of the display to capture, in pixels from its top-left corner; empty: all of it.
    std::optional<appkit::Rect> sourceRect;
    bool scalesToFit = true;
};

// A frame's pixels: BGRA premultiplied, top row first. Locked while read.
class PixelBuffer {
public:
    PixelBuffer(int width, int height, std::size_t bytesPerRow, std::shared_ptr<std::uint8_t const> data)
        : m_width(width)
        , m_height(height)
        , m_bytesPerRow(bytesPerRow)
        , m_data(std::move(data))
    {
    }
    void lockBaseAddress() const {}
    void unlockBaseAddress() const {}
    int width() const { return m_width; }
    int height() const { return m_height; }
    std::size_t bytesPerRow() const { return m_bytesPerRow; }
    std::uint8_t const* baseAddress() const { return m_data.get(); }

private:
    int m_width;
    int m_height;
    std::size_t m_bytesPerRow;
    std::shared_ptr<std::uint8_t const> m_data;
};

enum class OutputType { screen, audio };

struct SampleBuffer {
    bool dataReady = true;
    Time presentationTime;
    std::shared_ptr<PixelBuffer> imageBuffer; // null for samples without an image
};

class Stream;

class StreamOutput {
public:
    virtual ~StreamOutput() = default;
    virtual void didOutputSampleBuffer(Stream& stream, SampleBuffer const& sample, OutputType type) = 0;
};

// Where an output's samples run: a function that queues a task (a global queue, a serial queue).
using SampleHandlerQueue = std::function<void(dispatch::Task)>;

// Captures frames of a filter at most once per minimum frame interval between startCapture and stopCapture. A window
// filter's frames show the window alone (none while it is unmapped; headless, windows have no image). Owned by
// shared_ptr; a running stream keeps itself alive until stopped.
class Stream : public std::enable_shared_from_this<Stream> {
public:
    static std::shared_ptr<Stream> create(ContentFilter filter, StreamConfiguration configuration);
    ~Stream();
    Stream(Stream const&) = delete;
    Stream& operator=(Stream const&) = delete;

    // False (with error) when the output cannot be added.
    bool addStreamOutput(std::shared_ptr<StreamOutput> output, OutputType type, SampleHandlerQueue queue, Error* error);
    using Completion = std::function<void(std::optional<Error>)>;
    // Completions run on a global queue.
    void startCapture(Completion completion);
    void stopCapture(Completion completion);

private:
    Stream(ContentFilter filter, StreamConfiguration configuration);
    struct State;
    std::shared_ptr<State> m_state;
};

// Frames the streams of the process handed to their outputs so far, and frames they dropped because an output still
// had its queue depth of samples waiting (it could not keep up); for diagnostics, tests and benchmarks. A stream
// that dropped frames says so when it stops, under the diagnostics topic "capture".
std::uint64_t deliveredFrameCount();
std::uint64_t droppedFrameCount();

} // namespace inkvane::screencapture
