#include "logic/window_v2/services/window_v2_screenshot_service.hpp"

#include "engine/foundation/errors.hpp"
#include "engine/foundation/event_loop.hpp"
#include "engine/foundation/print.hpp"
#include "engine/foundation/text_form.hpp"
#include "engine/painting/image.hpp"
#include "engine/runtime/background_worker.hpp"
#include "engine/runtime/frame_scheduler.hpp"
#include "logic/window_v2/services/casement_service.hpp"
#include "logic/window_v2/services/screenshot_files.hpp"
#include "logic/window_v2/services/screenshot_pixels.hpp"
#include "logic/window_v2/services/window_v2_state.hpp"
#include "packages/casement/lib/casement.hpp"
#include "packages/glimpser/lib/glimpser.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <malloc.h>
#include <pwd.h>
#include <unistd.h>

namespace inkvane {

namespace {

// The C library keeps memory it got back for later allocations (in the arena of each thread that used it): a
// screenshot's frame-sized buffers are handed back to the system once they are done with, so that the program's
// size returns to what it was.
void releaseFreedMemory() { malloc_trim(0); }

// The image, which releases the freed memory when it goes (whoever holds it last).
std::shared_ptr<Image> releasingMemory(std::shared_ptr<Image> image)
{
    Image* const raw = image.get();
    return std::shared_ptr<Image>(raw, [image = std::move(image)](Image*) mutable {
        image.reset();
        releaseFreedMemory();
    });
}

constexpr std::string_view kLog = "[ScreenshotService] ";

void log(std::string_view text) { printLine(std::string(kLog) + std::string(text)); }

// How a thrown failure is reported: the framework tells range errors, exceptions and other errors apart.
enum class FailureKind { range, exception, other };

FailureKind kindOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (std::out_of_range const&) {
        return FailureKind::range;
    } catch (std::runtime_error const&) {
        return FailureKind::exception;
    } catch (...) {
        return FailureKind::other;
    }
}

// Capture work of every service instance, one operation at a time in the order asked.
class CaptureQueue {
public:
    Future<void> acquire()
    {
        Completer<void> turn;
        if (!m_busy) {
            m_busy = true;
            turn.complete();
        } else {
            m_waiting.push_back(turn);
        }
        return turn.future();
    }
    void release()
    {
        if (m_waiting.empty()) {
            m_busy = false;
            return;
        }
        auto next = m_waiting.front();
        m_waiting.pop_front();
        next.complete();
    }

private:
    bool m_busy = false;
    std::deque<Completer<void>> m_waiting;
};

CaptureQueue& captureQueue()
{
    static CaptureQueue queue;
    return queue;
}

// Held while a capture operation runs; lets the next one go when it ends, however it ends.
struct CaptureTurn {
    CaptureTurn() = default;
    CaptureTurn(CaptureTurn const&) = delete;
    ~CaptureTurn() { captureQueue().release(); }
};

std::int64_t millisecondsSinceEpoch()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The window list's filter: the system's own windows and the desktop's shell windows are never offered.
bool isPickable(WindowInfoData const& window)
{
    std::string title = window.title;
    std::transform(title.begin(), title.end(), title.begin(), [](unsigned char c) { return std::tolower(c); });
    for (std::string_view dropped : {"drawing window", "toolbar window", "inkvane"}) {
        if (title.find(dropped) != std::string::npos)
            return false;
    }
    if (title.empty())
        return false;
    for (std::string_view dropped : {"program manager", "windows shell", "search", "taskbar"}) {
        if (title.find(dropped) != std::string::npos)
            return false;
    }
    return true;
}

// Rounded to whole pixels and clamped to the image.
PixelRect clampToImage(Rect r, int imageWidth, int imageHeight)
{
    auto const clamp
        = [](double v, int limit) { return static_cast<int>(std::clamp(std::round(v), 0.0, double(limit))); };
    return PixelRect::fromLTRB(
        clamp(r.left, imageWidth), clamp(r.top, imageHeight), clamp(r.right, imageWidth), clamp(r.bottom, imageHeight));
}

// Where the top-left pixel of a capture of area lies on the desktop, in points: the main display's corner, or the
// top-left corner of the box around every display. Casement's display 0 is the main display.
Offset desktopOriginOf(Glimpser::DesktopArea area)
{
    auto& casement = Casement::instance();
    std::optional<Offset> origin;
    int const count = area == Glimpser::DesktopArea::mainDisplay ? std::min(casement.getDisplayCount(), 1)
                                                                 : casement.getDisplayCount();
    for (int i = 0; i < count; ++i) {
        auto const d = casement.getDisplayInfo(i);
        if (!d)
            continue;
        Offset const corner = CasementService::convertMacOSFrameToTopLeft(d->x, d->y, d->height);
        origin = origin ? Offset {std::min(origin->dx, corner.dx), std::min(origin->dy, corner.dy)} : corner;
    }
    return origin.value_or(Offset {});
}

// Completes after the next frame has been drawn and handed to the window system, and the turns posted before it have
// run.
Future<void> nextFramePresented()
{
    Completer<void> presented;
    FrameScheduler::instance().addPostFrameCallback(
        [presented](std::chrono::microseconds) { postTask([presented]() mutable { presented.complete(); }); });
    return presented.future();
}

// Completes once the turns posted so far have run.
Future<void> nextTurn()
{
    Completer<void> turn;
    postTask([turn]() mutable { turn.complete(); });
    return turn.future();
}

// Lowers the overlay windows' capture pose when the capture is over, however it ends.
class CapturePose {
public:
    explicit CapturePose(WindowV2State& state)
        : m_state(state)
    {
    }
    CapturePose(CapturePose const&) = delete;
    CapturePose& operator=(CapturePose const&) = delete;
    ~CapturePose() { m_state.isCapturingDesktop.setValue(false); }

private:
    WindowV2State& m_state;
};

} // namespace

WindowV2ScreenshotService::WindowV2ScreenshotService(WindowV2State& state)
    : m_state(state)
{
}

double WindowV2ScreenshotService::getDevicePixelRatio()
{
    auto& casement = Casement::instance();
    try {
        int const count = casement.getDisplayCount();
        for (int i = 0; i < count; ++i) {
            if (auto const info = casement.getDisplayInfo(i))
                return info->scale;
        }
    } catch (...) {
        log("Error getting display info: " + errorText(std::current_exception()));
    }
    try {
        if (auto const primary = casement.getPrimaryDisplay())
            return primary->scale;
    } catch (...) {
    }
    return 1.0;
}

Future<void> WindowV2ScreenshotService::prepareOverlaysForCapture()
{
    // A show still held would make its window transparent again; the overlays' own opacity comes after it.
    auto answered = Casement::instance().showsAnswered();
    co_await answered;
    m_state.isCapturingDesktop.setValue(true);
    // The overlays' opacity goes back through the window library, which applies it in a turn of its own.
    auto applied = nextTurn();
    co_await applied;
    // What the pose changes (the screenshot's chrome, the drawn cursor's spot) is drawn by the frame its listeners
    // asked for: drawn now, its pixels reach the server before the capture's requests, which share the connection.
    // When nothing asked, nothing on screen changes and nothing is waited for.
    auto& frames = FrameScheduler::instance();
    if (!frames.hasScheduledFrame())
        co_return;
    if (!frames.inFrame()) {
        frames.drawFrame();
        co_return;
    }
    auto presented = nextFramePresented();
    co_await presented;
}

Future<bool> WindowV2ScreenshotService::captureFullDesktop(Glimpser::DesktopArea area)
{
    log("Capturing full desktop...");
    auto turnComes = captureQueue().acquire();
    co_await turnComes;
    CaptureTurn turn;
    std::exception_ptr failure;
    try {
        std::optional<CaptureResult> frame;
        {
            auto preparing = prepareOverlaysForCapture();
            CapturePose pose(m_state);
            co_await preparing;
            Glimpser glimpser;
            glimpser.init();
            auto capturing = glimpser.captureAsync(area);
            frame = co_await capturing;
        }
        // The frame's pixels become the image's, and go back to the system with it.
        auto image = releasingMemory(desktopImage(std::move(*frame)));
        frame.reset();
        m_state.capturedImage = image;
        m_state.capturedImageOrigin = desktopOriginOf(area);
        m_capturedImage = image;
        enumerateWindowsNow();
        m_state.notifyScreenshotChanged();
        log("Desktop captured: " + std::to_string(image->width()) + "x" + std::to_string(image->height()));
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    log("Error capturing desktop: " + errorText(failure) + "\n" + currentStackTrace());
    co_return false;
}

Future<void> WindowV2ScreenshotService::enumerateWindows()
{
    auto turnComes = captureQueue().acquire();
    co_await turnComes;
    CaptureTurn turn;
    enumerateWindowsNow();
}

void WindowV2ScreenshotService::enumerateWindowsNow()
{
    log("Enumerating windows...");
    try {
        Glimpser glimpser;
        glimpser.init();
        auto const all = glimpser.enumWindows();
        glimpser.dispose();
        std::vector<WindowInfoData> kept;
        std::copy_if(all.begin(), all.end(), std::back_inserter(kept), isPickable);
        m_state.cachedWindows = kept;
        log("Cached " + std::to_string(kept.size()) + " windows (filtered from " + std::to_string(all.size()) + ")");
    } catch (...) {
        log("Error enumerating windows: " + errorText(std::current_exception()) + "\n" + currentStackTrace());
    }
}

std::optional<WindowInfoData> WindowV2ScreenshotService::findWindowAt(int x, int y) const
{
    for (auto const& w : m_state.cachedWindows) {
        if (w.left <= x && x < w.right && w.top <= y && y < w.bottom)
            return w;
    }
    return std::nullopt;
}

void WindowV2ScreenshotService::updateHoveredWindow(Offset position)
{
    // The window list measures its points from the main display's top-left corner, as the desktop does.
    auto const window
        = findWindowAt(static_cast<int>(std::round(position.dx)), static_cast<int>(std::round(position.dy)));
    if (!window) {
        m_state.clearHoveredWindow();
        return;
    }
    Rect const bounds = Rect::fromLTRB(window->left, window->top, window->right, window->bottom);
    auto const& current = m_state.hoveredWindowRect;
    if (current && current->left == bounds.left && current->top == bounds.top)
        return;
    m_state.hoveredWindowRect = bounds;
    m_state.hoveredWindowTitle = window->title;
    m_state.hoveredWindowId = window->hwnd;
    m_state.hoverVersion.setValue(m_state.hoverVersion.value() + 1);
    log("Hovered window: " + window->title + " (HWND: " + std::to_string(window->hwnd) + ")");
}

Future<std::optional<std::vector<std::uint8_t>>> WindowV2ScreenshotService::encodeToPng(
    std::shared_ptr<Image> image, PixelRect area)
{
    // Named futures only: a temporary with a destructor inside a co_await expression is destroyed twice by g++ 12.
    // The worker reads the image's own pixels, which it holds while it encodes; nothing is copied.
    auto encoding = runInBackground([image = std::move(image), area] {
        auto png = image->encodePng(area);
        releaseFreedMemory();
        return png;
    });
    std::exception_ptr failure;
    try {
        std::optional<std::vector<std::uint8_t>> png = co_await encoding;
        co_return png;
    } catch (...) {
        failure = std::current_exception();
    }
    if (kindOf(failure) == FailureKind::other)
        log("❌ UNKNOWN encoding error: " + errorText(failure));
    else
        log("❌ PNG encoding failed: " + errorText(failure));
    co_return std::nullopt;
}

std::string WindowV2ScreenshotService::screenshotFolder()
{
    std::string home;
    if (char const* value = std::getenv("HOME"); value && *value) {
        home = value;
    } else {
        long const size = sysconf(_SC_GETPW_R_SIZE_MAX);
        std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
        passwd entry {};
        passwd* found = nullptr;
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
            home = found->pw_dir;
    }
    if (home.empty())
        throw std::runtime_error("No home directory: HOME is unset and the user has no password entry");
    return home + "/Pictures/Inkvane";
}

Future<std::string> WindowV2ScreenshotService::writeFile(std::string prefix, std::vector<std::uint8_t> png)
{
    std::string const folder = screenshotFolder();
    std::int64_t const now = millisecondsSinceEpoch();
    auto bytes = std::make_shared<std::vector<std::uint8_t> const>(std::move(png));
    auto writing
        = runInBackground([folder, prefix, now, bytes] { return writeScreenshotFile(folder, prefix, now, *bytes); });
    std::string path = co_await writing;
    co_return path;
}

Future<std::optional<std::string>> WindowV2ScreenshotService::saveCapturedImage(std::optional<std::uint64_t> ofRun)
{
    std::uint64_t const run = ofRun.value_or(m_state.screenshotRun);
    std::exception_ptr failure;
    try {
        auto const image = m_state.capturedImage;
        if (!image) {
            log("No captured image to save");
            co_return std::nullopt;
        }
        if (!m_state.selectionStart || !m_state.selectionEnd) {
            log("No selection region defined");
            co_return std::nullopt;
        }
        double const ratio = getDevicePixelRatio();
        // The image starts at its own corner of the desktop (the main display's, or that of all displays).
        Offset const origin = m_state.capturedImageOrigin;
        Rect const selection
            = Rect::fromPoints((*m_state.selectionStart - origin) * ratio, (*m_state.selectionEnd - origin) * ratio);
        PixelRect const crop = clampToImage(selection, image->width(), image->height());
        if (crop.width() <= 0 || crop.height() <= 0) {
            log("Invalid crop region: " + std::to_string(crop.width()) + "x" + std::to_string(crop.height()));
            co_return std::nullopt;
        }
        log("Cropping to: " + std::to_string(crop.left()) + "x" + std::to_string(crop.top()) + " "
            + std::to_string(crop.width()) + "x" + std::to_string(crop.height())
            + " (devicePixelRatio: " + doubleText(ratio) + ")");
        auto saving = saveCrop(image, crop, "inkvane_screenshot_");
        auto const path = co_await saving;
        if (!path)
            co_return std::nullopt;
        log("Cropped screenshot saved: " + *path + " (" + std::to_string(crop.width()) + "x"
            + std::to_string(crop.height()) + ")");
        finishSelection(run);
        co_return path;
    } catch (...) {
        failure = std::current_exception();
    }
    recoverFromSaveFailure(failure, run, "❌ ERROR: Crop region out of bounds - ", "❌ ERROR: Save failed - ");
    co_return std::nullopt;
}

Future<std::optional<std::string>> WindowV2ScreenshotService::captureHoveredWindow(std::optional<std::uint64_t> ofRun)
{
    std::uint64_t const run = ofRun.value_or(m_state.screenshotRun);
    std::exception_ptr failure;
    try {
        if (!m_state.hoveredWindowRect) {
            log("No window hovered");
            co_return std::nullopt;
        }
        std::shared_ptr<Image> native;
        if (m_state.screenshotMode() == WindowV2ScreenshotMode::cropped && m_state.hoveredWindowId) {
            std::int64_t const id = *m_state.hoveredWindowId;
            log("Mode 2: Using native window capture (HWND: " + std::to_string(id) + ")");
            auto turnComes = captureQueue().acquire();
            co_await turnComes;
            CaptureTurn turn;
            try {
                Glimpser glimpser;
                glimpser.init();
                native = glimpser.captureWindowAsImage(id);
                glimpser.dispose();
                log("Native window capture successful");
            } catch (...) {
                log("Native window capture failed: " + errorText(std::current_exception()));
                log("Falling back to desktop crop");
            }
        }
        if (native) {
            log("Saving native window capture");
            auto encoding = encodeToPng(native, PixelRect::fromXYWH(0, 0, native->width(), native->height()));
            auto const png = co_await encoding;
            if (!png) {
                log("Failed to convert native capture to PNG");
                finishSelection(run);
                co_return std::nullopt;
            }
            auto writing = writeFile("inkvane_window_", *png);
            std::string const path = co_await writing;
            log("Window captured (native method): " + path);
            finishSelection(run);
            co_return path;
        }
        // The interactive mode holds no desktop image: the crop takes the desktop as it is now.
        if (!m_state.capturedImage && m_state.screenshotMode() == WindowV2ScreenshotMode::cropped) {
            auto capturing = captureFullDesktop(Glimpser::DesktopArea::allDisplays);
            co_await capturing;
        }
        auto const image = m_state.capturedImage;
        if (!image) {
            log("No captured image");
            co_return std::nullopt;
        }
        // The window's bounds are desktop points; the desktop image is in pixels from its own corner.
        Rect const bounds = *m_state.hoveredWindowRect;
        Rect const inImage = bounds.shift(-m_state.capturedImageOrigin);
        double const ratio = getDevicePixelRatio();
        PixelRect const crop = clampToImage(
            Rect::fromLTRB(inImage.left * ratio, inImage.top * ratio, inImage.right * ratio, inImage.bottom * ratio),
            image->width(), image->height());
        if (crop.width() <= 0 || crop.height() <= 0) {
            log("Invalid window bounds after clamping");
            co_return std::nullopt;
        }
        log("Cropping from desktop: " + rectText(bounds.left, bounds.top, bounds.right, bounds.bottom) + " (clamped to "
            + std::to_string(crop.left()) + "," + std::to_string(crop.top()) + "," + std::to_string(crop.width()) + ","
            + std::to_string(crop.height()) + ")");
        auto saving = saveCrop(image, crop, "inkvane_window_");
        auto const path = co_await saving;
        if (!path)
            co_return std::nullopt;
        log("Window captured (crop method): " + *path);
        finishSelection(run);
        co_return path;
    } catch (...) {
        failure = std::current_exception();
    }
    recoverFromSaveFailure(failure, run, "❌ ERROR: Window bounds out of range - ", "❌ ERROR: Capture failed - ");
    co_return std::nullopt;
}

Future<std::optional<std::string>> WindowV2ScreenshotService::saveCrop(
    std::shared_ptr<Image> image, PixelRect crop, std::string prefix)
{
    if (image->width() <= 0 || image->height() <= 0) {
        log("Failed to get pixel data");
        co_return std::nullopt;
    }
    checkCrop(image->width(), image->height(), crop);
    auto encoding = encodeToPng(image, crop);
    auto const png = co_await encoding;
    if (!png) {
        log("Failed to encode PNG");
        co_return std::nullopt;
    }
    auto writing = writeFile(std::move(prefix), *png);
    std::string path = co_await writing;
    co_return path;
}

void WindowV2ScreenshotService::finishSelection(std::uint64_t run)
{
    if (m_state.screenshotRun == run)
        m_state.finishScreenshotSelection();
}

void WindowV2ScreenshotService::recoverFromSaveFailure(
    std::exception_ptr failure, std::uint64_t run, std::string_view rangeError, std::string_view exception)
{
    switch (kindOf(failure)) {
    case FailureKind::range: log(std::string(rangeError) + errorText(failure)); break;
    case FailureKind::exception: log(std::string(exception) + errorText(failure)); break;
    case FailureKind::other: log("❌ UNKNOWN ERROR: " + errorText(failure)); break;
    }
    log("Stack trace: " + currentStackTrace());
    log("Recovering: cancelling screenshot mode");
    finishSelection(run);
}

Future<std::optional<std::string>> WindowV2ScreenshotService::saveFullDesktopScreenshot(
    std::optional<std::uint64_t> ofRun)
{
    std::uint64_t const run = ofRun.value_or(m_state.screenshotRun);
    std::exception_ptr failure;
    try {
        auto const image = m_state.capturedImage;
        if (!image) {
            log("Mode 1: No captured image");
            co_return std::nullopt;
        }
        log("Mode 1: Saving full desktop (" + std::to_string(image->width()) + "x" + std::to_string(image->height())
            + ")");
        auto encoding = encodeToPng(image, PixelRect::fromXYWH(0, 0, image->width(), image->height()));
        auto const png = co_await encoding;
        if (!png) {
            log("Mode 1: Failed to convert to PNG");
            co_return std::nullopt;
        }
        auto writing = writeFile("inkvane_fullscreen_", *png);
        std::string const path = co_await writing;
        log("Mode 1: Fullscreen screenshot saved: " + path);
        finishSelection(run);
        co_return path;
    } catch (...) {
        failure = std::current_exception();
    }
    log(std::string(kindOf(failure) == FailureKind::other ? "Mode 1: ❌ UNKNOWN ERROR: " : "Mode 1: ❌ ERROR: ")
        + errorText(failure));
    log("Stack trace: " + currentStackTrace());
    finishSelection(run);
    co_return std::nullopt;
}

void WindowV2ScreenshotService::cancelUnfinishedScreenshot()
{
    if (m_state.isScreenshotActive.value() || m_state.screenshotMode())
        m_state.cancelScreenshotMode();
}

void WindowV2ScreenshotService::dispose()
{
    // Every overlay window holds a service on the same state: one that goes with its display must not take the
    // desktop image from the screenshot still running on the others.
    if (m_state.capturedImage && m_state.capturedImage == m_capturedImage.lock())
        m_state.capturedImage.reset();
}

} // namespace inkvane
