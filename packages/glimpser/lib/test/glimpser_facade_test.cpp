#include "packages/glimpser/lib/glimpser.hpp"

#include "engine/foundation/event_loop.hpp"
#include "engine/foundation/text_form.hpp"
#include "engine/painting/image.hpp"
#include "engine/runtime/dynamic_library.hpp"

#include "platform/appkit/screen.hpp"
#include "platform/appkit/window.hpp"
#include "platform/x11/session.hpp"

#include <algorithm>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

using inkvane::CaptureException;
using inkvane::CaptureResult;
using inkvane::Glimpser;
namespace appkit = inkvane::appkit;
using inkvane::PixelRect;

namespace {

class GlimpserFacade : public ::testing::Test {
protected:
    void SetUp() override
    {
        inkvane::x11::forceHeadless();
        appkit::Screen::setHeadlessScreens({{PixelRect::fromXYWH(0, 0, 320, 200), std::nullopt}});
        inkvane::setExecutableDirectory(INKVANE_TEST_BIN_DIR);
    }

    // The text of the CaptureException call throws, or "<no error>".
    static std::string captureError(std::function<void()> const& call, std::optional<int>* code = nullptr)
    {
        try {
            call();
        } catch (CaptureException const& e) {
            if (code)
                *code = e.code();
            return e.toString();
        }
        return "<no error>";
    }

    // Runs the loop until the future completes; returns its result or rethrows its error.
    static CaptureResult await(inkvane::Future<CaptureResult> future)
    {
        std::optional<CaptureResult> result;
        std::exception_ptr error;
        future.then([&](CaptureResult const& r) { result = r; }, [&](std::exception_ptr e) { error = e; });
        EXPECT_TRUE(inkvane::pumpUntil([&] { return result || error; }, std::chrono::seconds(10)));
        if (error)
            std::rethrow_exception(error);
        return result.value_or(CaptureResult {});
    }
};

std::shared_ptr<appkit::Window> windowTitled(std::string const& title, appkit::Rect frame)
{
    auto window = appkit::Window::create(frame, 0);
    window->setTitle(title);
    window->orderFront(nullptr);
    return window;
}

} // namespace

TEST_F(GlimpserFacade, ErrorsBeforeAndDuringInitialisation)
{
    Glimpser glimpser;
    glimpser.dispose(); // never initialised: nothing to release
    EXPECT_EQ(
        captureError([&] { glimpser.enumWindows(); }), "CaptureException: Capture not initialized. Call init() first.");
    EXPECT_EQ(captureError([&] { glimpser.captureWindow(1); }),
        "CaptureException: Capture not initialized. Call init() first.");

    appkit::Screen::setHeadlessScreens({});
    std::optional<int> code;
    EXPECT_EQ(captureError([&] { glimpser.init(); }, &code),
        "CaptureException: Failed to initialize capture: No display available (code: -2)");
    EXPECT_EQ(code, -2);
}

TEST_F(GlimpserFacade, WindowListsAreCopiedAByteACharacter)
{
    Glimpser glimpser;
    glimpser.init();
    EXPECT_EQ(captureError([&] { glimpser.enumWindows(); }),
        "CaptureException: Window enumeration failed: No visible windows found");

    auto back = windowTitled(std::string(300, 'b'), {10, 20, 100, 50});
    auto front = windowTitled("Caf\xC3\xA9", {50, 30, 100, 50});
    auto const windows = glimpser.enumWindows();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].toString(),
        "WindowInfoData(hwnd: 0x" + inkvane::hexText(front->windowNumber())
            + ", title: \"Caf\xC3\x83\xC2\xA9\", class: \"Inkvane\", bounds: (50, 120, 150, 170))");
    EXPECT_EQ(windows[1].title, std::string(255, 'b')) << "Glimpser keeps 255 bytes and a NUL";
    glimpser.dispose();
    EXPECT_EQ(
        captureError([&] { glimpser.enumWindows(); }), "CaptureException: Capture not initialized. Call init() first.");
    back->close();
    front->close();
}

TEST_F(GlimpserFacade, WindowCaptureErrorsCarryGlimpsersText)
{
    Glimpser glimpser;
    glimpser.init();
    EXPECT_EQ(captureError([&] { glimpser.captureWindow(-1); }),
        "CaptureException: Window capture failed: Window not found or has no bounds");
}

TEST_F(GlimpserFacade, DesktopIsCapturedOnAWorkerAndTheLibraryDisposedAfterwards)
{
    Glimpser glimpser;
    glimpser.init();
    auto future = glimpser.captureAsync();
    EXPECT_FALSE(future.isCompleted()) << "the UI loop is not held";
    CaptureResult const frame = await(future);
    EXPECT_EQ(frame.width, 320);
    EXPECT_EQ(frame.height, 200);
    EXPECT_EQ(frame.stride, 4 * 320);
    ASSERT_EQ(frame.bytes().size(), std::size_t(4 * 320 * 200));
    EXPECT_EQ(frame.bytes()[4 * (5 * 320 + 7) + 3], 0xFF) << "the plain desktop is opaque";
    auto image = frame.toImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 320);

    // The worker disposed of the process-wide state this facade still counts as initialised.
    EXPECT_EQ(
        captureError([&] { glimpser.enumWindows(); }), "CaptureException: Window enumeration failed: Not initialized");
}

TEST_F(GlimpserFacade, WorkerFailuresBecomeCaptureExceptions)
{
    appkit::Screen::setHeadlessScreens({});
    EXPECT_EQ(captureError([&] { await(Glimpser().captureAsync()); }),
        "CaptureException: Failed to initialize: No display available");
}

// Every test runs in a process of its own, so the library is not loaded yet and nothing answers to its bare name.
TEST_F(GlimpserFacade, WorkerLoadErrorArrivesUnchanged)
{
    auto const nowhere = std::filesystem::temp_directory_path() / "glimpser-facade-nowhere";
    std::filesystem::create_directories(nowhere / "bin");
    std::filesystem::current_path(nowhere);
    inkvane::setExecutableDirectory((nowhere / "bin").string());
    try {
        await(Glimpser().captureAsync());
        ADD_FAILURE() << "loaded from nowhere";
    } catch (inkvane::UnsupportedError const& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with(
            "Unsupported operation: Could not load libGlimpser.so in the background capture worker."))
            << e.what();
    }
}

TEST_F(GlimpserFacade, UiSideLoadErrorNamesTheLibrary)
{
    auto const nowhere = std::filesystem::temp_directory_path() / "glimpser-facade-ui-nowhere";
    std::filesystem::create_directories(nowhere / "bin");
    inkvane::setExecutableDirectory((nowhere / "bin").string());
    try {
        Glimpser().init();
        ADD_FAILURE() << "loaded from nowhere";
    } catch (inkvane::UnsupportedError const& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("Unsupported operation: Could not load libGlimpser.so."));
    }
    // Nothing was held: pointed at the bundle, the next use loads it.
    inkvane::setExecutableDirectory(INKVANE_TEST_BIN_DIR);
    Glimpser glimpser;
    glimpser.init();
    glimpser.dispose();
}

TEST(GlimpserFrames, AFrameSizedCopyHoldsEveryByte)
{
    // A 4K frame with padded rows, starting off any page boundary: copied in pieces of pages.
    int const width = 3840, height = 2160, stride = width * 4 + 12;
    std::vector<std::uint8_t> bytes(std::size_t(stride) * height + 3);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 131 + (i >> 13));
    CaptureFrame const frame {bytes.data() + 3, width, height, stride};
    auto const result = inkvane::copyCaptureFrame(frame);
    ASSERT_EQ(result.pixels.size(), bytes.size() - 3);
    EXPECT_TRUE(std::equal(result.pixels.begin(), result.pixels.end(), bytes.begin() + 3));
}

TEST(GlimpserFrames, OnlyFramesThatDescribeTheirBytesAreCopied)
{
    std::vector<std::uint8_t> bytes(64, 0xAB);
    struct Case {
        char const* name;
        int width, height, stride;
        bool copied;
    };
    Case const cases[] = {
        {"tight rows", 2, 2, 8, true},
        {"padded rows are copied whole", 2, 2, 12, true},
        {"fewer than 4 bytes a pixel", 3, 2, 8, false},
        {"negative stride", 2, 2, -8, false},
        {"no rows", 2, 0, 8, false},
        {"no columns", 0, 2, 8, false},
    };
    for (auto const& c : cases) {
        CaptureFrame const frame {bytes.data(), c.width, c.height, c.stride};
        if (c.copied) {
            auto const result = inkvane::copyCaptureFrame(frame);
            EXPECT_EQ(result.pixels.size(), std::size_t(c.stride * c.height)) << c.name;
            EXPECT_EQ(result.stride, c.stride) << c.name;
        } else {
            EXPECT_THROW(inkvane::copyCaptureFrame(frame), inkvane::ArgumentError) << c.name;
        }
    }
}
