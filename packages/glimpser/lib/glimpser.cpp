#include "packages/glimpser/lib/glimpser.hpp"

#include "engine/foundation/errors.hpp"
#include "engine/runtime/background_worker.hpp"
#include "engine/runtime/dynamic_library.hpp"

#include "platform/system/lent_memory.hpp"
#include "platform/system/memory_pages.hpp"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <utility>

namespace inkvane {

namespace {

constexpr std::size_t kWindowTextBytes = 256;

DynamicLibrary uiLibrary()
{
    static std::optional<DynamicLibrary> held;
    return openHeldLibrary(held, kGlimpserLibraryPaths,
        "Could not load libGlimpser.so. Build the native library first (cmake --build build --target Glimpser), "
        "which places it in the bundle's Frameworks folder.");
}

// Each byte becomes the character with that code, as the library's texts are read (not decoded as UTF-8).
std::string bytesAsCharacters(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (unsigned char byte : bytes) {
        if (byte < 0x80) {
            text.push_back(static_cast<char>(byte));
        } else {
            text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return text;
}

// Reads and frees Glimpser's copy of its error text.
std::string takeErrorText(char* copy)
{
    if (!copy)
        return "Unknown error";
    std::string text = bytesAsCharacters(copy);
    std::free(copy);
    return text;
}

std::string arrayText(char const (&array)[kWindowTextBytes])
{
    return bytesAsCharacters(std::string_view(array, strnlen(array, kWindowTextBytes)));
}

WindowInfoData windowInfoOf(WindowInfo const& info)
{
    return {info.hwnd, info.left, info.top, info.right, info.bottom, arrayText(info.title), arrayText(info.className)};
}

// A copy of a large block, its new pages mapped ahead by several threads (see mapPagesForWriting).
std::vector<std::uint8_t> copyOfLargeBlock(std::uint8_t const* data, std::size_t size)
{
    std::vector<std::uint8_t> copy;
    copy.reserve(size);
    system::mapPagesForWriting(copy.data(), size);
    copy.assign(data, data + size);
    return copy;
}

// What the worker hands back: a frame, or the text of what went wrong.
struct WorkerResult {
    std::optional<std::string> error;
    CaptureResult frame;
};

template <typename Function> Function* exportOf(DynamicLibrary const& library, char const* name)
{
    return reinterpret_cast<Function*>(library.lookup(name));
}

// Runs on the worker thread and shares nothing with the UI side but the library's process-wide state.
WorkerResult captureDesktopInWorker(Glimpser::DesktopArea area)
{
    DynamicLibrary const library = openLibrary(kGlimpserWorkerLibraryPaths,
        "Could not load libGlimpser.so in the background capture worker. Build the native library first (cmake "
        "--build build --target Glimpser), which places it in the bundle's Frameworks folder.");
    auto* init = exportOf<decltype(::capture_init)>(library, "capture_init");
    auto* frameEx = exportOf<decltype(::capture_frame_ex)>(library, "capture_frame_ex");
    auto* dispose = exportOf<decltype(::capture_dispose)>(library, "capture_dispose");
    auto* getError = exportOf<decltype(::capture_get_error)>(library, "capture_get_error");

    if (init() != 0)
        return {"Failed to initialize: " + takeErrorText(getError()), {}};

    bool disposed = false;
    auto disposeOnce = [&] {
        if (!std::exchange(disposed, true))
            dispose();
    };
    std::unique_ptr<ExcludeList, decltype(&std::free)> exclude(
        static_cast<ExcludeList*>(std::calloc(1, sizeof(ExcludeList))), &std::free);
    // Window number 0 names no window; listing it takes the capture that composites every display.
    static constexpr std::int64_t kNoWindow = 0;
    try {
        if (!exclude)
            throw std::bad_alloc();
        if (area == Glimpser::DesktopArea::allDisplays) {
            exclude->handles = &kNoWindow;
            exclude->count = 1;
        }
        CaptureFrame* frame = frameEx(exclude.get(), 0);
        if (!frame) {
            std::string text = takeErrorText(getError());
            disposeOnce();
            return {"Capture failed: " + text, {}};
        }
        if (!frame->data) {
            disposeOnce();
            return {"Capture returned null data", {}};
        }
        CaptureResult copy = copyCaptureFrame(*frame);
        disposeOnce();
        return {std::nullopt, std::move(copy)};
    } catch (std::exception const& e) {
        disposeOnce();
        return {e.what(), {}};
    }
}

} // namespace

#define INKVANE_GLIMPSER_BINDING(name)                                                                                 \
    static NativeFunction<decltype(::name)> binding {uiLibrary(), #name};                                              \
    return binding

std::int32_t captureInit() { INKVANE_GLIMPSER_BINDING(capture_init)(); }

CaptureFrame* captureWindowNative(std::int64_t windowId) { INKVANE_GLIMPSER_BINDING(capture_window)(windowId); }

WindowList* captureEnumWindows() { INKVANE_GLIMPSER_BINDING(capture_enum_windows)(); }

char* captureGetError() { INKVANE_GLIMPSER_BINDING(capture_get_error)(); }

void captureDispose() { INKVANE_GLIMPSER_BINDING(capture_dispose)(); }

#undef INKVANE_GLIMPSER_BINDING

CaptureResult copyCaptureFrame(CaptureFrame const& frame)
{
    bool const valid = frame.width > 0 && frame.height > 0 && frame.stride / 4 >= frame.width
        && static_cast<std::uint64_t>(frame.stride) * static_cast<std::uint64_t>(frame.height)
            <= std::numeric_limits<std::ptrdiff_t>::max();
    if (!valid)
        throw ArgumentError("Invalid frame: " + std::to_string(frame.width) + "x" + std::to_string(frame.height)
            + " with " + std::to_string(frame.stride) + " bytes per row");
    std::size_t const size = static_cast<std::size_t>(frame.stride) * static_cast<std::size_t>(frame.height);
    // Pixels the library lends stay as they are while held, whatever it captures next: a desktop frame is kept
    // rather than copied (the copy of a 4K frame cost 33 MB and its page faults).
    if (auto lent = system::borrowMemory(frame.data, size))
        return {{}, frame.width, frame.height, frame.stride, std::move(lent), frame.data, size};
    return {copyOfLargeBlock(frame.data, size), frame.width, frame.height, frame.stride};
}

void Glimpser::init()
{
    if (m_initialized)
        return;
    std::int32_t const status = captureInit();
    if (status != 0)
        throw CaptureException("Failed to initialize capture: " + takeErrorText(captureGetError()), status);
    m_initialized = true;
}

void Glimpser::dispose()
{
    if (!m_initialized)
        return;
    captureDispose();
    m_initialized = false;
}

std::vector<WindowInfoData> Glimpser::enumWindows()
{
    if (!m_initialized)
        throw CaptureException("Capture not initialized. Call init() first.");
    WindowList* list = captureEnumWindows();
    if (!list)
        throw CaptureException("Window enumeration failed: " + takeErrorText(captureGetError()));
    std::vector<WindowInfoData> windows;
    if (list->windows) {
        for (std::int32_t i = 0; i < list->count; ++i)
            windows.push_back(windowInfoOf(list->windows[i]));
    }
    return windows;
}

CaptureResult Glimpser::captureWindow(std::int64_t windowId)
{
    if (!m_initialized)
        throw CaptureException("Capture not initialized. Call init() first.");
    CaptureFrame* frame = captureWindowNative(windowId);
    if (!frame)
        throw CaptureException("Window capture failed: " + takeErrorText(captureGetError()));
    if (!frame->data)
        throw CaptureException("Window capture returned null data");
    return copyCaptureFrame(*frame);
}

std::shared_ptr<Image> Glimpser::captureWindowAsImage(std::int64_t windowId)
{
    return captureWindow(windowId).toImage();
}

Future<CaptureResult> Glimpser::captureAsync(DesktopArea area)
{
    // Named: g++ 12 destroys a temporary awaited in a co_await expression twice.
    auto capturing = runInBackground([area] { return captureDesktopInWorker(area); });
    WorkerResult result = co_await capturing;
    if (result.error)
        throw CaptureException(*result.error);
    co_return std::move(result.frame);
}

} // namespace inkvane
