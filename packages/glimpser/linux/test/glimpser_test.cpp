// The library's contract without an X server: exports, layouts, lifecycle, errors and the two capture paths over
// the headless desktop.
#include "glimpser.h"

#include "output_folder.hpp"
#include "packages/glimpser/linux/task_handoff.hpp"
#include "platform/appkit/screen.hpp"
#include "platform/appkit/window.hpp"
#include "platform/appkit/workspace.hpp"
#include "platform/coregraphics/capture_access.hpp"
#include "platform/dispatch/run_loop.hpp"
#include "platform/media/asset_writer.hpp"
#include "platform/system/system_info.hpp"
#include "platform/x11/session.hpp"
#include "testing/exported_symbols.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using inkvane::glimpser::TaskHandoff;
using inkvane::glimpser_test::OutputFolder;

namespace {

std::string lastError()
{
    std::unique_ptr<char, decltype(&std::free)> text(capture_get_error(), &std::free);
    return text ? std::string(text.get()) : std::string("<null>");
}

class Glimpser : public ::testing::Test {
protected:
    void SetUp() override
    {
        inkvane::x11::forceHeadless();
        inkvane::appkit::Screen::setHeadlessScreens({{inkvane::PixelRect::fromXYWH(0, 0, 320, 200), std::nullopt}});
        capture_dispose();
    }
    void TearDown() override { capture_dispose(); }
};

} // namespace

TEST(GlimpserLibrary, ExportsExactlyTheCaptureFunctions)
{
    std::string const path = inkvane::testing::sharedObjectOf(reinterpret_cast<void const*>(&capture_init));
    EXPECT_EQ(inkvane::testing::exportedSymbols(path),
        (std::vector<std::string> {"capture_dispose", "capture_enum_windows", "capture_frame", "capture_frame_ex",
            "capture_get_error", "capture_get_window_info", "capture_init", "capture_is_access_allowed",
            "capture_is_recording", "capture_open_settings", "capture_release_frame", "capture_request_access",
            "capture_start_recording", "capture_start_recording_window", "capture_stop_recording", "capture_window",
            "capture_window_from_point"}));
}

TEST(GlimpserLibrary, StructLayouts)
{
    struct Field {
        char const* name;
        std::size_t offset, expected;
    };
    Field const fields[] = {
        {"CaptureFrame size", sizeof(CaptureFrame), 24},
        {"CaptureFrame.width", offsetof(CaptureFrame, width), 8},
        {"CaptureFrame.stride", offsetof(CaptureFrame, stride), 16},
        {"ExcludeList size", sizeof(ExcludeList), 16},
        {"ExcludeList.count", offsetof(ExcludeList, count), 8},
        {"WindowInfo size", sizeof(WindowInfo), 536},
        {"WindowInfo.bottom", offsetof(WindowInfo, bottom), 20},
        {"WindowInfo.title", offsetof(WindowInfo, title), 24},
        {"WindowInfo.className", offsetof(WindowInfo, className), 280},
        {"WindowList size", sizeof(WindowList), 16},
        {"WindowList.capacity", offsetof(WindowList, capacity), 12},
    };
    for (auto const& f : fields)
        EXPECT_EQ(f.offset, f.expected) << f.name;
}

TEST_F(Glimpser, EveryQueryNeedsInitialisation)
{
    EXPECT_EQ(lastError(), "");
    std::int64_t const id = 1;
    ExcludeList const list {&id, 1};
    struct Call {
        char const* name;
        bool (*run)(ExcludeList const*);
    };
    Call const calls[] = {
        {"capture_frame", [](ExcludeList const*) { return capture_frame(nullptr) == nullptr; }},
        {"capture_frame_ex", [](ExcludeList const* l) { return capture_frame_ex(l, 1) == nullptr; }},
        {"capture_window", [](ExcludeList const*) { return capture_window(1) == nullptr; }},
        {"capture_enum_windows", [](ExcludeList const*) { return capture_enum_windows() == nullptr; }},
        {"capture_window_from_point", [](ExcludeList const*) { return capture_window_from_point(1, 1) == nullptr; }},
        {"capture_get_window_info", [](ExcludeList const*) { return capture_get_window_info(1) == nullptr; }},
    };
    for (auto const& call : calls) {
        capture_dispose();
        EXPECT_TRUE(call.run(&list)) << call.name;
        EXPECT_EQ(lastError(), "Not initialized") << call.name;
    }
    // Also after a dispose that follows a working init.
    ASSERT_EQ(capture_init(), 0);
    capture_dispose();
    EXPECT_EQ(capture_frame_ex(nullptr, 0), nullptr);
    EXPECT_EQ(lastError(), "Not initialized");
}

TEST_F(Glimpser, ErrorTextOutlivesLaterSuccessesUntilInitOrDispose)
{
    EXPECT_EQ(capture_get_window_info(7), nullptr);
    ASSERT_EQ(capture_init(), 0);
    EXPECT_EQ(lastError(), "") << "a real init empties the text";
    EXPECT_EQ(capture_get_window_info(1LL << 32), nullptr) << "an id past 32 bits names no window";
    EXPECT_EQ(lastError(), "Window not found");
    EXPECT_NE(capture_frame(nullptr), nullptr);
    EXPECT_EQ(capture_init(), 0);
    EXPECT_EQ(lastError(), "Window not found") << "a second init changes nothing";
    capture_dispose();
    EXPECT_EQ(lastError(), "");
    capture_release_frame();
    capture_release_frame();
    capture_dispose();
}

TEST_F(Glimpser, FailingCaptureEmptiesTheFrameRecord)
{
    ASSERT_EQ(capture_init(), 0);
    CaptureFrame* frame = capture_frame_ex(nullptr, 0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width, 320);
    EXPECT_EQ(frame->height, 200);
    EXPECT_EQ(frame->stride, 4 * 320);
    auto const* pixel = frame->data + 5 * frame->stride + 7 * 4;
    EXPECT_EQ(pixel[3], 0xFF) << "the plain desktop is opaque";

    EXPECT_EQ(capture_window(-1), nullptr);
    EXPECT_EQ(lastError(), "Window not found or has no bounds");
    EXPECT_EQ(frame->data, nullptr);
    EXPECT_EQ(frame->width, 0);
    EXPECT_EQ(frame->height, 0);
    EXPECT_EQ(frame->stride, 0);
}

TEST_F(Glimpser, ExclusionsTakeTheStreamPathOnlyFromTwelvePointThree)
{
    ASSERT_EQ(capture_init(), 0);
    inkvane::appkit::Screen::setHeadlessScreens({{inkvane::PixelRect::fromXYWH(0, 0, 320, 200), std::nullopt},
        {inkvane::PixelRect::fromXYWH(320, 50, 100, 100), std::nullopt}});
    std::int64_t const ids[] = {42, -5, 1LL << 40};
    ExcludeList const list {ids, 3};
    struct Case {
        char const* name;
        inkvane::system::OsVersion version;
        ExcludeList const* exclude;
        int width, height;
    };
    ExcludeList const none {ids, 0};
    ExcludeList const nullHandles {nullptr, 3};
    Case const cases[] = {
        // Both displays side by side; the second one's top is 50 px lower.
        {"streams", {14, 0, 0}, &list, 420, 200},
        {"before 12.3", {12, 2, 0}, &list, 320, 200},
        {"empty list", {14, 0, 0}, &none, 320, 200},
        {"null handles", {14, 0, 0}, &nullHandles, 320, 200},
        {"null list", {14, 0, 0}, nullptr, 320, 200},
    };
    for (auto const& c : cases) {
        inkvane::system::setOsVersion(c.version);
        CaptureFrame* frame = capture_frame_ex(c.exclude, 0);
        ASSERT_NE(frame, nullptr) << c.name << ": " << lastError();
        EXPECT_EQ(frame->width, c.width) << c.name;
        EXPECT_EQ(frame->height, c.height) << c.name;
    }
    inkvane::system::setOsVersion({14, 0, 0});
    CaptureFrame* frame = capture_frame_ex(&list, 0);
    ASSERT_NE(frame, nullptr);
    // Below the second display nothing was captured: transparent black.
    auto const* uncovered = frame->data + 10 * frame->stride + 400 * 4;
    EXPECT_EQ(uncovered[3], 0);
    EXPECT_EQ(frame->data[60 * frame->stride + 400 * 4 + 3], 0xFF);
}

TEST_F(Glimpser, WindowQueriesOnADesktopWithoutWindows)
{
    ASSERT_EQ(capture_init(), 0);
    EXPECT_EQ(capture_enum_windows(), nullptr);
    EXPECT_EQ(lastError(), "No visible windows found");
    EXPECT_EQ(capture_window_from_point(10, 10), nullptr);
    EXPECT_EQ(lastError(), "No visible windows found") << "no hit is no failure";
}

TEST_F(Glimpser, HeadlessTheProgramsOwnWindowsAreTheWindowList)
{
    using inkvane::appkit::Window;
    ASSERT_EQ(capture_init(), 0);
    std::vector<std::shared_ptr<Window>> windows;
    for (auto const& [title, frame] : {std::pair {"Back", inkvane::appkit::Rect {10, 20, 100, 50}},
             std::pair {"Toolbar Window", inkvane::appkit::Rect {0, 0, 320, 200}},
             std::pair {"Front", inkvane::appkit::Rect {50, 30, 100, 50}}}) {
        windows.push_back(Window::create(frame, 0));
        windows.back()->setTitle(title);
        windows.back()->orderFront(nullptr);
    }
    WindowList* list = capture_enum_windows();
    ASSERT_NE(list, nullptr) << lastError();
    ASSERT_EQ(list->count, 2);
    EXPECT_STREQ(list->windows[0].title, "Front");
    EXPECT_STREQ(list->windows[1].title, "Back");
    EXPECT_STREQ(list->windows[0].className, "Inkvane");
    // Bottom-left frames become top-left bounds on the 200-point-high main display.
    EXPECT_EQ(list->windows[0].top, 200 - 80);
    EXPECT_EQ(list->windows[0].bottom, 200 - 30);
    WindowInfo* hit = capture_window_from_point(60, 125);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->hwnd, windows[2]->windowNumber());
    EXPECT_EQ(capture_window(windows[2]->windowNumber()), nullptr) << "headless windows have no pixels to read";
    EXPECT_EQ(lastError(), "Failed to capture window image");
    for (auto const& w : windows)
        w->close();
}

TEST_F(Glimpser, PermissionAndSettings)
{
    EXPECT_EQ(capture_is_access_allowed(), 1);
    EXPECT_EQ(capture_request_access(), 1);
    inkvane::coregraphics::setScreenCaptureAccessOverride(false);
    EXPECT_EQ(capture_is_access_allowed(), 0);
    EXPECT_EQ(capture_request_access(), 0);
    inkvane::coregraphics::setScreenCaptureAccessOverride(std::nullopt);
    EXPECT_EQ(capture_open_settings(), 1);
    auto const urls = inkvane::appkit::Workspace::shared().openedUrls();
    ASSERT_FALSE(urls.empty());
    EXPECT_EQ(urls.back(), "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture");
}

TEST(TaskHandoff, AResultTheCallerNoLongerWaitsForGoesToTheCleanUp)
{
    std::vector<int> cleanedUp;
    auto cleanUp = [&](int value) { cleanedUp.push_back(value); };
    TaskHandoff<int> inTime(cleanUp);
    inTime.deliver(1);
    EXPECT_EQ(inTime.await(std::chrono::seconds(1)), 1);
    TaskHandoff<int> late(cleanUp);
    EXPECT_EQ(late.await(std::chrono::seconds(0)), std::nullopt);
    late.deliver(2);
    EXPECT_EQ(cleanedUp, std::vector<int> {2});
}

TEST_F(Glimpser, RecordingFailuresAndTheirTexts)
{
    OutputFolder folder;
    std::string const path = folder.file("out.mp4");
    std::string const missingFolder = folder.file("missing/out.mp4");
    auto window = inkvane::appkit::Window::create({10, 10, 100, 50}, 0);
    window->orderFront(nullptr);
    auto region = [](char const* output) { return capture_start_recording(0, 0, 64, 48, output, nullptr, 0); };
    struct Case {
        char const* what;
        bool initialised;
        inkvane::system::OsVersion version;
        std::function<int()> call;
        char const* error;
    };
    Case const cases[] = {
        {"region before 12.3", true, {12, 2, 0}, [&] { return region(path.c_str()); },
            "Video recording requires macOS 12.3 or later"},
        {"window before 12.3", true, {12, 2, 0}, [&] { return capture_start_recording_window(1, path.c_str()); },
            "Video recording requires macOS 12.3 or later"},
        {"stop before 12.3", true, {12, 2, 0}, [] { return capture_stop_recording(); },
            "Video recording requires macOS 12.3 or later"},
        {"region uninitialised", false, {14, 0, 0}, [&] { return region(path.c_str()); }, "Not initialized"},
        {"stop uninitialised", false, {14, 0, 0}, [] { return capture_stop_recording(); }, "Not recording"},
        {"region without a path", true, {14, 0, 0}, [&] { return region(nullptr); }, "Output path is required"},
        {"window without a path", true, {14, 0, 0}, [] { return capture_start_recording_window(1, nullptr); },
            "Output path is required"},
        {"stop without a recording", true, {14, 0, 0}, [] { return capture_stop_recording(); }, "Not recording"},
        {"a folder that does not exist", true, {14, 0, 0}, [&] { return region(missingFolder.c_str()); },
            "Failed to create recording handler: The output file could not be created: No such file or directory."},
        {"an empty region", true, {14, 0, 0},
            [&] { return capture_start_recording(10, 10, 0, 48, path.c_str(), nullptr, 0); },
            "Failed to create recording handler: The video size is invalid."},
        {"a window into a folder that does not exist", true, {14, 0, 0},
            [&] { return capture_start_recording_window(window->windowNumber(), missingFolder.c_str()); },
            "Failed to create recording handler: The output file could not be created: No such file or directory."},
        {"an unknown window", true, {14, 0, 0}, [&] { return capture_start_recording_window(999999, path.c_str()); },
            "Window not found with ID 999999"},
        {"a negative window number", true, {14, 0, 0}, [&] { return capture_start_recording_window(-1, path.c_str()); },
            "Window not found with ID -1"},
    };
    for (auto const& c : cases) {
        capture_dispose();
        if (c.initialised) {
            ASSERT_EQ(capture_init(), 0);
        }
        inkvane::system::setOsVersion(c.version);
        EXPECT_EQ(c.call(), 0) << c.what;
        EXPECT_EQ(lastError(), c.error) << c.what;
        inkvane::system::setOsVersion({14, 0, 0});
        EXPECT_EQ(capture_is_recording(), 0) << c.what;
    }
    EXPECT_TRUE(folder.names().empty()) << "failed starts leave no file";
    window->close();
}

TEST_F(Glimpser, BadRegionsAndOutputPathsAreRefusedAtTheStart)
{
    // Two pixels a point: 160 x 100 points.
    inkvane::appkit::Screen::setHeadlessScreens({{inkvane::PixelRect::fromXYWH(0, 0, 320, 200), std::nullopt}}, 2.0);
    OutputFolder folder;
    std::string const path = folder.file("out.mp4");
    std::string const subfolder = folder.file("folder");
    std::filesystem::create_directory(subfolder);
    std::string const longName = folder.file(std::string(5000, 'n') + ".mp4");
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    struct Case {
        char const* what;
        std::int32_t x, y, width, height;
        std::string output;
        char const* error;
    };
    Case const cases[] = {
        {"a negative width", 10, 10, -64, 48, path, "Region has invalid dimensions"},
        {"a negative height", 10, 10, 64, -48, path, "Region has invalid dimensions"},
        {"the most negative width", 10, 10, kMin, 48, path, "Region has invalid dimensions"},
        {"right of the display", 160, 0, 64, 48, path, "Region is off every display"},
        {"above the display", 0, -48, 64, 48, path, "Region is off every display"},
        {"at the most negative corner", kMin, kMin, 64, 48, path, "Region is off every display"},
        {"at the largest corner", kMax, kMax, kMax, kMax, path, "Region is off every display"},
        {"wider than any video", 0, 0, kMax, 48, path,
            "Failed to create recording handler: The video size is invalid."},
        {"a folder as output", 0, 0, 64, 48, subfolder,
            "Failed to create recording handler: The output path is not a regular file."},
        {"a 5,000-character name", 0, 0, 64, 48, longName,
            "Failed to create recording handler: The output file name is too long."},
        {"a path that ends in a slash", 0, 0, 64, 48, subfolder + "/",
            "Failed to create recording handler: The output path names no file."},
    };
    ASSERT_EQ(capture_init(), 0);
    for (auto const& c : cases) {
        EXPECT_EQ(capture_start_recording(c.x, c.y, c.width, c.height, c.output.c_str(), nullptr, 0), 0) << c.what;
        EXPECT_EQ(lastError(), c.error) << c.what;
        EXPECT_EQ(capture_is_recording(), 0) << c.what;
        if (capture_is_recording())
            capture_stop_recording();
        EXPECT_EQ(folder.names(), std::vector<std::string> {"folder"}) << c.what << ": no file is left";
    }
    // A region that is partly on the display is recorded.
    ASSERT_EQ(capture_start_recording(150, 90, 64, 48, path.c_str(), nullptr, 0), 1) << lastError();
    auto const target = inkvane::media::appendedFrameCount() + 1;
    ASSERT_TRUE(inkvane::dispatch::runUntil(
        [&] { return inkvane::media::appendedFrameCount() >= target; }, std::chrono::seconds(20)));
    EXPECT_EQ(capture_stop_recording(), 1) << lastError();
    EXPECT_EQ(folder.names(), (std::vector<std::string> {"folder", "out.mp4"}));
}

TEST_F(Glimpser, RecordingStateOutlivesDisposalAndHidesBehindTheVersionGate)
{
    OutputFolder folder;
    std::string const path = folder.file("state.mp4");
    ASSERT_EQ(capture_init(), 0);
    EXPECT_EQ(capture_is_recording(), 0);
    ASSERT_EQ(capture_start_recording(0, 0, 64, 48, path.c_str(), nullptr, 0), 1) << lastError();
    EXPECT_EQ(capture_is_recording(), 1);
    EXPECT_EQ(capture_start_recording_window(1, path.c_str()), 0);
    EXPECT_EQ(lastError(), "Already recording");
    EXPECT_EQ(capture_is_recording(), 1) << "the running recording goes on";

    inkvane::system::setOsVersion({12, 2, 0});
    EXPECT_EQ(capture_is_recording(), 0);
    EXPECT_EQ(capture_stop_recording(), 0);
    EXPECT_EQ(lastError(), "Video recording requires macOS 12.3 or later");
    inkvane::system::setOsVersion({14, 0, 0});

    capture_dispose();
    EXPECT_EQ(capture_is_recording(), 1) << "disposal leaves the recording alone";
    auto const target = inkvane::media::appendedFrameCount() + 2;
    ASSERT_TRUE(inkvane::dispatch::runUntil(
        [&] { return inkvane::media::appendedFrameCount() >= target; }, std::chrono::seconds(20)));
    EXPECT_EQ(capture_stop_recording(), 1) << lastError();
    EXPECT_EQ(capture_is_recording(), 0);
    EXPECT_EQ(capture_stop_recording(), 0);
    EXPECT_EQ(lastError(), "Not recording");
    EXPECT_EQ(folder.names(), std::vector<std::string> {"state.mp4"});
}

TEST_F(Glimpser, AWindowThatNeverShowsRecordsNothingAndKeepsTheOldFile)
{
    // Headless windows have no pixels, so the stream delivers no frame.
    auto window = inkvane::appkit::Window::create({10, 10, 100, 50}, 0);
    window->orderFront(nullptr);
    OutputFolder folder;
    std::string const path = folder.file("window.mp4");
    OutputFolder::write(path, "an older file");
    ASSERT_EQ(capture_init(), 0);
    ASSERT_EQ(capture_start_recording_window(window->windowNumber(), path.c_str()), 1) << lastError();
    EXPECT_EQ(capture_stop_recording(), 0);
    EXPECT_EQ(lastError(), "Failed to stop recording: The recording holds no frames.");
    EXPECT_EQ(capture_is_recording(), 0);
    EXPECT_EQ(OutputFolder::read(path), "an older file");
    EXPECT_EQ(folder.names(), std::vector<std::string> {"window.mp4"});
    window->close();
}
