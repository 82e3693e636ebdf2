#include "glimpser.h"
#include "glimpser_x11_fixture.hpp"
#include "output_folder.hpp"

#include "platform/appkit/window.hpp"
#include "platform/dispatch/run_loop.hpp"
#include "testing/fuzz/native_fuzz.hpp"
#include "testing/xvfb_server.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fuzz = inkvane::fuzz;
namespace appkit = inkvane::appkit;
namespace dispatch = inkvane::dispatch;
using inkvane::glimpser_test::HelperClient;
using inkvane::glimpser_test::OutputFolder;
using namespace std::chrono_literals;

std::atomic<std::uint64_t> g_sink {0};

// Reads every pixel and field a record hands out, so that a short buffer or a missing terminator shows.
void readFrame(CaptureFrame const* frame)
{
    if (!frame)
        return;
    ASSERT_TRUE(frame->data && frame->width > 0 && frame->height > 0) << "a frame handed out empty";
    ASSERT_GE(frame->stride, 4 * frame->width);
    std::uint64_t sum = 0;
    for (int y = 0; y < frame->height; ++y) {
        std::uint8_t const* row = frame->data + std::size_t(y) * std::size_t(frame->stride);
        for (int x = 0; x < 4 * frame->width; x += 61)
            sum += row[x];
        sum += row[4 * frame->width - 1];
    }
    g_sink += sum;
}

void readWindow(WindowInfo const& w)
{
    ASSERT_NE(std::memchr(w.title, 0, sizeof w.title), nullptr);
    ASSERT_NE(std::memchr(w.className, 0, sizeof w.className), nullptr);
    g_sink += std::strlen(w.title) + std::strlen(w.className) + std::uint64_t(w.right - w.left);
}

struct Exports {
    fuzz::Library& lib;
#define EXPORT(name) INKVANE_FUZZ_EXPORT(lib, name)
    EXPORT(capture_is_access_allowed);
    EXPORT(capture_request_access);
    EXPORT(capture_open_settings);
    EXPORT(capture_init);
    EXPORT(capture_dispose);
    EXPORT(capture_get_error);
    EXPORT(capture_release_frame);
    EXPORT(capture_frame);
    EXPORT(capture_frame_ex);
    EXPORT(capture_window);
    EXPORT(capture_enum_windows);
    EXPORT(capture_window_from_point);
    EXPORT(capture_get_window_info);
    EXPORT(capture_start_recording);
    EXPORT(capture_start_recording_window);
    EXPORT(capture_stop_recording);
    EXPORT(capture_is_recording);
#undef EXPORT
};

class GlimpserFuzz {
public:
    explicit GlimpserFuzz(fuzz::Library& lib)
        : x {lib}
    {
        // Targets a recording may meet in its folder: a folder, a FIFO and a link.
        std::filesystem::create_directory(m_folder.file("folder"));
        mkfifo(m_folder.file("fifo").c_str(), 0600);
        symlink(m_folder.file("elsewhere.mp4").c_str(), m_folder.file("link.mp4").c_str());
    }

    // A window id: a window of the server (another client's or ours), one the library listed, or any number.
    std::int64_t windowId(fuzz::Input& in)
    {
        if (!m_foreign.empty() && in.chance(0.4))
            return in.pick(m_foreign);
        if (!m_own.empty() && in.chance(0.2))
            return in.pick(m_own)->windowNumber();
        return in.i64();
    }

    // Output paths stay inside the run's own folder: an existing file elsewhere must never be put at risk.
    std::string outputPath(fuzz::Input& in)
    {
        static std::vector<std::string> const names {"out.mp4", "folder", "fifo", "link.mp4", "missing/out.mp4",
            std::string(300, 'n') + ".mp4", "bad\xff\xfe.mp4", "cut\xe2\x82.mp4", ".mp4", "out"};
        return m_folder.file(in.pick(names));
    }

    CaptureFrame* captureDesktop(fuzz::Input& in, bool withCursor)
    {
        std::int64_t ids[4];
        for (auto& id : ids)
            id = windowId(in);
        ExcludeList list {ids, in.chance(0.5) ? in.below(5) : in.i32()};
        if (list.count > 4)
            list.count = 4;
        if (in.chance(0.2))
            list.handles = nullptr;
        ExcludeList const* exclude = in.chance(0.3) ? nullptr : &list;
        return withCursor ? x.capture_frame_ex(exclude, in.i32()) : x.capture_frame(exclude);
    }

    std::vector<fuzz::Operation> operations()
    {
        using Op = fuzz::Operation;
        std::vector<Op> ops {
            {"capture_init", [this](fuzz::Input&) { x.capture_init(); }, 2, true},
            {"capture_is_access_allowed", [this](fuzz::Input&) { x.capture_is_access_allowed(); }, 1},
            {"capture_request_access", [this](fuzz::Input&) { x.capture_request_access(); }, 1},
            {"capture_open_settings", [this](fuzz::Input&) { x.capture_open_settings(); }, 1},
            {"capture_dispose", [this](fuzz::Input&) { x.capture_dispose(); }, 1},
            {"capture_get_error",
                [this](fuzz::Input&) {
                    char* text = x.capture_get_error();
                    ASSERT_NE(text, nullptr);
                    g_sink += std::strlen(text);
                    std::free(text);
                }},
            {"capture_release_frame", [this](fuzz::Input&) { x.capture_release_frame(); }},
            {"capture_frame", [this](fuzz::Input& in) { readFrame(captureDesktop(in, false)); }},
            {"capture_frame_ex", [this](fuzz::Input& in) { readFrame(captureDesktop(in, true)); }},
            {"capture_window", [this](fuzz::Input& in) { readFrame(x.capture_window(windowId(in))); }, 6},
            {"capture_enum_windows",
                [this](fuzz::Input&) {
                    WindowList const* list = x.capture_enum_windows();
                    if (!list)
                        return;
                    ASSERT_EQ(list->count, list->capacity);
                    ASSERT_TRUE(list->count == 0 || list->windows);
                    for (int i = 0; i < list->count; ++i)
                        readWindow(list->windows[i]);
                }},
            {"capture_window_from_point",
                [this](fuzz::Input& in) {
                    bool const inside = in.chance(0.6);
                    WindowInfo const* w = x.capture_window_from_point(
                        inside ? in.below(1280) : in.i32(), inside ? in.below(800) : in.i32());
                    if (w)
                        readWindow(*w);
                }},
            {"capture_get_window_info",
                [this](fuzz::Input& in) {
                    if (WindowInfo const* w = x.capture_get_window_info(windowId(in)))
                        readWindow(*w);
                }},
            {"capture_start_recording",
                [this](fuzz::Input& in) {
                    bool const small = in.chance(0.5);
                    std::int32_t left = small ? in.below(600) : in.i32();
                    std::int32_t top = small ? in.below(400) : in.i32();
                    std::int32_t width = small ? 2 + in.below(200) : in.i32();
                    std::int32_t height = small ? 2 + in.below(200) : in.i32();
                    // Narrow and up to the tallest video: each frame's last rows end where capture memory ends.
                    if (in.chance(0.2)) {
                        left = in.below(1280);
                        top = in.below(800);
                        width = 1 + in.below(8);
                        height = in.chance(0.5) ? 16384 : 1 + in.below(16384);
                    }
                    std::int32_t ids[3] = {in.i32(), std::int32_t(windowId(in)), in.i32()};
                    std::int32_t const count = in.chance(0.5) ? in.below(4) : in.i32();
                    std::string const path = outputPath(in);
                    char const* output = in.chance(0.1) ? nullptr : path.c_str();
                    x.capture_start_recording(
                        left, top, width, height, output, in.chance(0.2) ? nullptr : ids, count > 3 ? 3 : count);
                },
                2},
            {"capture_start_recording_window",
                [this](fuzz::Input& in) {
                    std::string const path = outputPath(in);
                    x.capture_start_recording_window(windowId(in), in.chance(0.1) ? nullptr : path.c_str());
                },
                2},
            {"capture_stop_recording", [this](fuzz::Input&) { x.capture_stop_recording(); }, 3},
            {"capture_is_recording", [this](fuzz::Input&) { x.capture_is_recording(); }},
        };
        std::vector<Op> const exportOps = ops;
        // The server's side: other clients' windows with odd titles and geometry, and windows of the program.
        ops.push_back({"create another client's window", [this](fuzz::Input& in) { createForeign(in); }, 2});
        ops.push_back({"create a window of ours", [this](fuzz::Input& in) { createOwn(in); }, 1});
        ops.push_back(fuzz::onAnotherThread(exportOps, dispatch::runUntil, dispatch::wakeMain));
        return ops;
    }

    void stopAll() { x.capture_stop_recording(); }

private:
    void createForeign(fuzz::Input& in)
    {
        if (m_foreign.size() >= 12)
            return;
        HelperClient::Spec spec {in.below(1400) - 100, in.below(900) - 100, 1 + in.below(in.chance(0.1) ? 32767 : 400),
            1 + in.below(300), std::uint32_t(in.engine()()), in.chance(0.3)};
        if (in.chance(0.1)) {
            // Narrow and tall, for window recordings.
            spec.width = 1 + in.below(8);
            spec.height = in.chance(0.5) ? 16384 : 1 + in.below(16384);
        }
        char const* title = in.text();
        spec.title = title ? std::string(title).substr(0, 4096) : "";
        char const* owner = in.text();
        spec.owner = owner ? std::string(owner).substr(0, 4096) : "";
        spec.mapped = in.chance(0.8);
        spec.overrideRedirect = in.chance(0.3);
        if (in.chance(0.2))
            spec.opacity = in.u32();
        if (in.chance(0.2))
            spec.level = in.i32();
        m_foreign.push_back(m_helper.window(spec));
    }

    void createOwn(fuzz::Input& in)
    {
        if (m_own.size() >= 4)
            return;
        auto window = appkit::Window::create(
            {double(in.below(1000)), double(in.below(600)), double(1 + in.below(300)), double(1 + in.below(300))},
            appkit::style::titled);
        window->setTitle(in.chance(0.5) ? "Drawing Window 0" : "Inkvane fuzz");
        window->orderFront(nullptr);
        m_own.push_back(std::move(window));
    }

    Exports x;
    OutputFolder m_folder;
    HelperClient m_helper;
    std::vector<std::int64_t> m_foreign;
    std::vector<std::shared_ptr<appkit::Window>> m_own;
};

TEST(GlimpserFuzz, SurvivesHostileCallsAndRandomSequences)
{
    fuzz::Session session(GLIMPSER_LIBRARY, 3000);
    ASSERT_EQ(session.problem(), "");
    GlimpserFuzz harness(session.library());
    auto const problems = session.run(harness.operations(), [](fuzz::Input& in) {
        dispatch::runOnce(std::chrono::nanoseconds::zero());
        if (in.chance(0.02))
            dispatch::runUntil([] { return false; }, 20ms);
    });
    harness.stopAll();
    EXPECT_EQ(problems, "");
}

} // namespace
