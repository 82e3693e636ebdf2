#include "composite_capture.hpp"
#include "capture_streams.hpp"

#include "platform/dispatch/queue.hpp"
#include "platform/dispatch/semaphore.hpp"
#include "platform/screencapture/stream.hpp"
#include "platform/system/system_info.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace inkvane::glimpser {

namespace sc = screencapture;
using namespace std::chrono_literals;

namespace {

constexpr auto kCaptureTimeout = 10s;
constexpr auto kFrameTimeout = 3s;

struct DisplayCaptureResult {
    std::vector<std::uint8_t> bytes;
    int width = 0;
    int height = 0;
    std::size_t bytesPerRow = 0;
    double x = 0, y = 0, frameWidth = 0, frameHeight = 0; // where the display sits in the composite, pixels
};

// Shared by the waiting caller and the capture task; whichever finishes last frees it.
struct ResultBox {
    std::mutex mutex;
    std::vector<DisplayCaptureResult> results;
    std::optional<std::string> error;
    dispatch::Semaphore semaphore {0};
};

// Keeps the first usable screen sample of one stream.
class SingleFrameCaptureHandler final : public sc::StreamOutput {
public:
    void didOutputSampleBuffer(sc::Stream&, sc::SampleBuffer const& sample, sc::OutputType type) override
    {
        std::lock_guard lock(m_mutex);
        if (m_hasFrame || type != sc::OutputType::screen || !sample.imageBuffer)
            return;
        auto const& buffer = *sample.imageBuffer;
        buffer.lockBaseAddress();
        if (auto const* base = buffer.baseAddress()) {
            std::size_t const size = static_cast<std::size_t>(buffer.height()) * buffer.bytesPerRow();
            m_bytes.assign(base, base + size);
            m_width = buffer.width();
            m_height = buffer.height();
            m_bytesPerRow = buffer.bytesPerRow();
            m_hasFrame = true;
            m_frameSemaphore.signal();
        }
        buffer.unlockBaseAddress();
    }

    std::optional<DisplayCaptureResult> waitForFrame(dispatch::Duration timeout)
    {
        if (!m_frameSemaphore.wait(timeout))
            return std::nullopt;
        std::lock_guard lock(m_mutex);
        if (!m_hasFrame)
            return std::nullopt;
        DisplayCaptureResult r;
        r.bytes = std::move(m_bytes);
        r.width = m_width;
        r.height = m_height;
        r.bytesPerRow = m_bytesPerRow;
        return r;
    }

private:
    std::mutex m_mutex;
    std::vector<std::uint8_t> m_bytes;
    int m_width = 0;
    int m_height = 0;
    std::size_t m_bytesPerRow = 0;
    bool m_hasFrame = false;
    dispatch::Semaphore m_frameSemaphore {0};
};

std::string streamError(sc::Error const& e) { return "ScreenCaptureKit error: " + e.localizedDescription; }

// One display: start a stream, keep its first frame, stop. An error text when a step failed.
std::optional<std::string> captureDisplay(
    sc::Display const& display, std::vector<sc::Window> const& excluded, bool showsCursor, ResultBox& box)
{
    sc::ContentFilter filter(display, excluded);
    float const scale = system::osAtLeast(14) ? filter.pointPixelScale() : screenScaleForDisplay(display);
    sc::StreamConfiguration configuration;
    configuration.width = static_cast<int>(scale * static_cast<float>(display.width));
    configuration.height = static_cast<int>(scale * static_cast<float>(display.height));
    configuration.pixelFormat = sc::kPixelFormat32Bgra;
    configuration.showsCursor = showsCursor;
    configuration.minimumFrameInterval = {1, 1};
    configuration.queueDepth = 1;
    auto stream = sc::Stream::create(filter, configuration);
    auto handler = std::make_shared<SingleFrameCaptureHandler>();
    sc::Error error;
    auto queue
        = [](dispatch::Task t) { dispatch::globalAsync(dispatch::QualityOfService::defaultClass, std::move(t)); };
    if (!stream->addStreamOutput(handler, sc::OutputType::screen, queue, &error))
        return streamError(error);
    if (auto e = awaitStartCapture(*stream))
        return streamError(*e);
    auto frame = handler->waitForFrame(kFrameTimeout);
    if (auto e = awaitStopCapture(*stream))
        return streamError(*e);
    if (frame) {
        frame->x = display.frame.x * scale;
        frame->y = display.frame.y * scale;
        frame->frameWidth = configuration.width;
        frame->frameHeight = configuration.height;
        std::lock_guard lock(box.mutex);
        box.results.push_back(std::move(*frame));
    }
    return std::nullopt;
}

void captureTask(std::set<std::uint32_t> excludedIds, bool showsCursor, std::shared_ptr<ResultBox> box)
{
    auto fail = [&](std::string text) {
        {
            std::lock_guard lock(box->mutex);
            box->error = std::move(text);
        }
        box->semaphore.signal();
    };
    auto const [shareable, error] = awaitShareableContent();
    if (!shareable)
        return fail(streamError(*error));
    if (shareable->displays().empty())
        return fail("No display found");
    std::vector<sc::Window> excluded;
    for (auto const& w : shareable->windows()) {
        if (excludedIds.contains(w.windowId))
            excluded.push_back(w);
    }
    for (auto const& display : shareable->displays()) {
        if (auto text = captureDisplay(display, excluded, showsCursor, *box))
            return fail(*text);
    }
    box->semaphore.signal();
}

// Composites several displays into one zero-filled buffer at their scaled origins; later displays win.
CaptureFrame* composite(State& s, std::vector<DisplayCaptureResult> const& results)
{
    double minX = results[0].x, minY = results[0].y, maxX = minX, maxY = minY;
    for (auto const& r : results) {
        minX = std::min(minX, r.x);
        minY = std::min(minY, r.y);
        maxX = std::max(maxX, r.x + r.frameWidth);
        maxY = std::max(maxY, r.y + r.frameHeight);
    }
    double const w = maxX - minX, h = maxY - minY;
    if (w > std::numeric_limits<std::int32_t>::max() / 4 || h > std::numeric_limits<std::int32_t>::max() || w < 1
        || h < 1) {
        s.fail("Failed to capture any display");
        return nullptr;
    }
    auto const width = static_cast<std::int32_t>(w), height = static_cast<std::int32_t>(h);
    std::size_t const stride = 4 * static_cast<std::size_t>(width);
    std::size_t const size = stride * static_cast<std::size_t>(height);
    auto* buffer = static_cast<std::uint8_t*>(std::calloc(size, 1));
    if (!buffer)
        throw std::bad_alloc();
    for (auto const& r : results) {
        auto const ox = static_cast<long long>(r.x - minX), oy = static_cast<long long>(r.y - minY);
        long long const n = std::min(static_cast<long long>(stride) - 4 * ox, 4LL * r.width);
        for (long long j = 0; j < r.height && n > 0; ++j) {
            long long const offset = (j + oy) * static_cast<long long>(stride) + 4 * ox;
            if (offset < 0 || offset + n > static_cast<long long>(size))
                continue;
            std::memcpy(buffer + offset, r.bytes.data() + static_cast<std::size_t>(j) * r.bytesPerRow,
                static_cast<std::size_t>(n));
        }
    }
    return s.setFrame(
        {buffer, width, height, static_cast<std::int32_t>(stride)}, std::shared_ptr<void>(buffer, std::free));
}

} // namespace

CaptureFrame* captureAllDisplays(State& s, std::set<std::uint32_t> const& excluded, bool showsCursor)
{
    auto box = std::make_shared<ResultBox>();
    dispatch::globalAsync(dispatch::QualityOfService::defaultClass,
        [excluded, showsCursor, box] { captureTask(excluded, showsCursor, box); });
    if (!box->semaphore.wait(kCaptureTimeout)) {
        s.fail("Capture timed out");
        return nullptr;
    }
    std::lock_guard lock(box->mutex);
    if (box->error) {
        s.fail(*box->error);
        return nullptr;
    }
    if (box->results.empty()) {
        s.fail("Failed to capture any display");
        return nullptr;
    }
    if (box->results.size() == 1) {
        auto const& r = box->results.front();
        if (r.bytesPerRow > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
            s.fail("Failed to capture any display");
            return nullptr;
        }
        auto* buffer = static_cast<std::uint8_t*>(std::malloc(std::max<std::size_t>(r.bytes.size(), 1)));
        if (!buffer)
            throw std::bad_alloc();
        std::memcpy(buffer, r.bytes.data(), r.bytes.size());
        return s.setFrame({buffer, r.width, r.height, static_cast<std::int32_t>(r.bytesPerRow)},
            std::shared_ptr<void>(buffer, std::free));
    }
    return composite(s, box->results);
}

} // namespace inkvane::glimpser
