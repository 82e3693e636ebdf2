#include "platform/screencapture/stream.hpp"

#include "platform/appkit/screen.hpp"
#include "platform/coregraphics/display.hpp"
#include "platform/dispatch/queue.hpp"
#include "platform/dispatch/run_loop.hpp"
#include "platform/system/diagnostics.hpp"
#include "platform/x11/compositor.hpp"
#include "platform/x11/session.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace inkvane::screencapture {

namespace {

constexpr std::uint32_t kPlainDesktop = 0xFF000000u;

std::atomic<std::uint64_t> s_delivered {0};
std::atomic<std::uint64_t> s_dropped {0};

void later(dispatch::Task task) { dispatch::globalAsync(dispatch::QualityOfService::defaultClass, std::move(task)); }

// A source-rectangle value in whole pixels, truncated and held to a range far beyond any screen, so that no value
// (NaN counts as 0) overflows on its way to the compositor, which refuses areas it cannot address.
int sourcePixels(double value)
{
    constexpr double kLimit = 1 << 20;
    return std::isnan(value) ? 0 : static_cast<int>(std::clamp(value, -kLimit, kLimit));
}

// A plain frame for the headless desktop.
std::shared_ptr<PixelBuffer> plainFrame(int width, int height)
{
    std::size_t const count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::shared_ptr<std::uint32_t[]> words(new std::uint32_t[count]);
    std::fill_n(words.get(), count, kPlainDesktop);
    std::shared_ptr<std::uint8_t const> bytes(words, reinterpret_cast<std::uint8_t const*>(words.get()));
    return std::make_shared<PixelBuffer>(width, height, static_cast<std::size_t>(width) * 4, bytes);
}

// Nearest-neighbour scaling to the configured frame size.
std::shared_ptr<PixelBuffer> scaled(std::shared_ptr<x11::CapturedPixels> const& source, int width, int height)
{
    std::size_t const stride = static_cast<std::size_t>(width) * 4;
    std::shared_ptr<std::uint8_t[]> data(new std::uint8_t[stride * static_cast<std::size_t>(height)]);
    for (int y = 0; y < height; ++y) {
        int const sy = static_cast<int>(static_cast<long long>(y) * source->height() / height);
        auto const* row = source->data() + static_cast<std::size_t>(sy) * source->stride();
        auto* out = data.get() + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            int const sx = static_cast<int>(static_cast<long long>(x) * source->width() / width);
            std::memcpy(out + x * 4, row + static_cast<std::size_t>(sx) * 4, 4);
        }
    }
    return std::make_shared<PixelBuffer>(width, height, stride, std::shared_ptr<std::uint8_t const>(data, data.get()));
}

} // namespace

void ShareableContent::get(bool excludingDesktopWindows, bool onScreenWindowsOnly, Completion completion)
{
    later([=, completion = std::move(completion)] {
        std::vector<Display> displays;
        auto const configuration = coregraphics::DisplayConfiguration::current();
        for (auto const& d : configuration.displays()) {
            if (d.active)
                displays.push_back(
                    {d.id, d.bounds, static_cast<int>(d.bounds.width), static_cast<int>(d.bounds.height)});
        }
        std::uint32_t option = onScreenWindowsOnly ? coregraphics::kWindowListOptionOnScreenOnly : 0;
        if (excludingDesktopWindows)
            option |= coregraphics::kWindowListExcludeDesktopElements;
        auto entries = coregraphics::copyWindowInfo(option, coregraphics::kNullWindowId);
        if (!entries) {
            completion(nullptr, Error {"The window list could not be read."});
            return;
        }
        std::vector<Window> windows;
        for (auto const& e : *entries) {
            if (e.number)
                windows.push_back({*e.number, e.bounds.value_or(appkit::Rect {})});
        }
        completion(std::make_shared<ShareableContent>(std::move(displays), std::move(windows)), std::nullopt);
    });
}

float ContentFilter::pointPixelScale() const { return static_cast<float>(appkit::Screen::scale()); }

struct Stream::State {
    ContentFilter filter;
    StreamConfiguration configuration;
    std::mutex mutex;
    std::condition_variable wake;
    struct Output {
        std::shared_ptr<StreamOutput> output;
        OutputType type;
        SampleHandlerQueue queue;
        std::shared_ptr<std::atomic<int>> waiting = std::make_shared<std::atomic<int>>(0);
    };
    std::vector<Output> outputs;
    bool running = false;
    std::thread producer;
    std::uint64_t delivered = 0; // this stream's, under the mutex
    std::uint64_t dropped = 0;

    State(ContentFilter f, StreamConfiguration c)
        : filter(std::move(f))
        , configuration(c)
    {
    }

    std::shared_ptr<PixelBuffer> captureFrame() const
    {
        auto const& c = configuration;
        if (c.width <= 0 || c.height <= 0)
            return nullptr;
        if (auto const& window = filter.window())
            return fitted(x11::hasDisplay() ? x11::composeWindow(window->windowId, c.showsCursor) : nullptr);
        auto area = appkit::DisplaySpace::current().topLeftToPixels(filter.display().frame);
        if (c.sourceRect) {
            area = PixelRect::fromXYWH(area.x() + sourcePixels(c.sourceRect->x),
                area.y() + sourcePixels(c.sourceRect->y), sourcePixels(c.sourceRect->width),
                sourcePixels(c.sourceRect->height));
        }
        if (!x11::hasDisplay())
            return plainFrame(c.width, c.height);
        std::vector<std::uint32_t> excluded;
        for (auto const& w : filter.excludedWindows())
            excluded.push_back(w.windowId);
        return fitted(x11::composeDesktop(area, excluded, c.showsCursor));
    }

    // The pixels at the configured size.
    std::shared_ptr<PixelBuffer> fitted(std::shared_ptr<x11::CapturedPixels> pixels) const
    {
        if (!pixels)
            return nullptr;
        if (pixels->width() != configuration.width || pixels->height() != configuration.height)
            return scaled(pixels, configuration.width, configuration.height);
        std::shared_ptr<std::uint8_t const> bytes(pixels, pixels->data());
        return std::make_shared<PixelBuffer>(pixels->width(), pixels->height(), pixels->stride(), bytes);
    }

    void produce(std::weak_ptr<Stream> stream)
    {
        auto const start = std::chrono::steady_clock::now();
        auto const interval = std::chrono::duration<double>(configuration.minimumFrameInterval.seconds());
        for (;;) {
            auto const due = std::chrono::steady_clock::now();
            auto frame = captureFrame();
            dispatch::wakeMainIfSharedInputRead();
            if (frame) {
                auto const elapsed = std::chrono::duration<double>(due - start).count();
                SampleBuffer sample {true, {static_cast<std::int64_t>(elapsed * 1e9), 1000000000}, frame};
                // Queued outside the lock: a queue may run the sample at once, and its handler may call the stream.
                std::vector<std::pair<SampleHandlerQueue, dispatch::Task>> deliveries;
                {
                    std::lock_guard lock(mutex);
                    for (auto const& o : outputs) {
                        if (o.type != OutputType::screen)
                            continue;
                        if (*o.waiting >= std::max(configuration.queueDepth, 1)) {
                            ++dropped;
                            ++s_dropped;
                            continue;
                        }
                        ++delivered;
                        ++s_delivered;
                        ++*o.waiting;
                        deliveries.emplace_back(o.queue, [stream, output = o.output, waiting = o.waiting, sample] {
                            --*waiting;
                            if (auto s = stream.lock())
                                output->didOutputSampleBuffer(*s, sample, OutputType::screen);
                        });
                    }
                }
                for (auto& [queue, task] : deliveries)
                    queue(std::move(task));
            }
            std::unique_lock lock(mutex);
            auto const next = due
                + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::max(interval, std::chrono::duration<double>(1.0 / 60)));
            if (wake.wait_until(lock, next, [this] { return !running; }))
                return;
        }
    }

    void stop()
    {
        std::thread thread;
        {
            std::lock_guard lock(mutex);
            running = false;
            thread = std::move(producer);
        }
        wake.notify_all();
        if (!thread.joinable())
            return;
        thread.join();
        std::uint64_t lost = 0, taken = 0;
        {
            std::lock_guard lock(mutex);
            lost = dropped;
            taken = delivered;
        }
        if (lost > 0) {
            system::diagnose("capture",
                "A stream dropped " + std::to_string(lost) + " of " + std::to_string(lost + taken)
                    + " frames: its output could not keep up.");
        }
    }
};

Stream::Stream(ContentFilter filter, StreamConfiguration configuration)
    : m_state(std::make_shared<State>(std::move(filter), configuration))
{
}

std::shared_ptr<Stream> Stream::create(ContentFilter filter, StreamConfiguration configuration)
{
    return std::shared_ptr<Stream>(new Stream(std::move(filter), configuration));
}

Stream::~Stream() { m_state->stop(); }

bool Stream::addStreamOutput(
    std::shared_ptr<StreamOutput> output, OutputType type, SampleHandlerQueue queue, Error* error)
{
    if (!output || !queue) {
        if (error)
            *error = {"The stream output could not be added."};
        return false;
    }
    std::lock_guard lock(m_state->mutex);
    m_state->outputs.push_back({std::move(output), type, std::move(queue)});
    return true;
}

void Stream::startCapture(Completion completion)
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->running) {
            later([completion] { completion(Error {"The stream is already capturing."}); });
            return;
        }
        m_state->running = true;
        m_state->producer = std::thread([state = m_state, self = weak_from_this()] { state->produce(self); });
    }
    later([completion] { completion(std::nullopt); });
}

void Stream::stopCapture(Completion completion)
{
    bool wasRunning = false;
    {
        std::lock_guard lock(m_state->mutex);
        wasRunning = m_state->running;
    }
    if (!wasRunning) {
        later([completion] { completion(Error {"The stream is not capturing."}); });
        return;
    }
    m_state->stop();
    later([completion] { completion(std::nullopt); });
}

std::uint64_t deliveredFrameCount() { return s_delivered.load(); }

std::uint64_t droppedFrameCount() { return s_dropped.load(); }

} // namespace inkvane::screencapture
