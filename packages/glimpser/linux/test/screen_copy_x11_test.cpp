// Capture on an X server without Composite (as VNC servers and some remote desktops are): the screen as it shows.
#include "glimpser_x11_fixture.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace inkvane::glimpser_test;

namespace {

constexpr std::uint32_t kGreen = 0xFF00FF00;
constexpr std::uint32_t kYellow = 0xFFFFFF00;

struct ReadBack {
    char const* name;
    std::vector<std::string> serverArguments;
};

class GlimpserWithoutComposite : public ::testing::TestWithParam<ReadBack> {
protected:
    void SetUp() override
    {
        setenv("INKVANE_DEBUG", "capture", 1);
        ASSERT_TRUE(m_server.start(640, 480, inkvane::testing::Desktop::bare, GetParam().serverArguments))
            << m_server.error();
        m_helper.emplace();
    }
    void TearDown() override
    {
        capture_dispose();
        m_helper.reset();
        unsetenv("INKVANE_DEBUG");
    }

    inkvane::testing::XvfbServer m_server;
    std::optional<HelperClient> m_helper;
};

} // namespace

TEST_P(GlimpserWithoutComposite, TheDesktopAndUncoveredWindowsAreCapturedAsTheyShow)
{
    m_helper->setRootColour(kGreen & 0xFFFFFF);
    xcb_window_t const covered = m_helper->window({10, 10, 100, 80, kRed & 0xFFFFFF});
    m_helper->window({60, 40, 100, 80, kYellow & 0xFFFFFF});
    xcb_window_t const free = m_helper->window({300, 300, 50, 40, kBlue & 0xFFFFFF});
    xcb_window_t const leftOut = m_helper->window({400, 100, 100, 100, 0xFF00FF, false, {}, {}, true, true});
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(capture_init(), 0) << lastError();

    CaptureFrame const* frame = capture_frame_ex(nullptr, 0);
    ASSERT_NE(frame, nullptr) << lastError();
    EXPECT_EQ(frame->width, 640);
    EXPECT_EQ(frame->height, 480);
    struct Probe {
        char const* what;
        int x, y;
        std::uint32_t expected;
    };
    Probe const probes[] = {
        {"the root", 600, 20, kGreen},
        {"the covered window's free corner", 20, 20, kRed},
        {"the window over it", 100, 100, kYellow},
        {"a window of its own", 320, 320, kBlue},
        {"the window left out later", 450, 150, 0xFFFF00FF},
    };
    for (auto const& p : probes)
        EXPECT_TRUE(near(pixel(frame, p.x, p.y), p.expected)) << p.what;

    std::int64_t const id = leftOut;
    ExcludeList const exclude {&id, 1};
    frame = capture_frame_ex(&exclude, 0);
    ASSERT_NE(frame, nullptr) << lastError();
    EXPECT_TRUE(near(pixel(frame, 450, 150), kGreen)) << "a window left out gives way to the background";
    EXPECT_TRUE(near(pixel(frame, 20, 20), kRed));

    frame = capture_window(free);
    ASSERT_NE(frame, nullptr) << lastError();
    EXPECT_EQ(frame->width, 50);
    EXPECT_EQ(frame->height, 40);
    EXPECT_TRUE(near(pixel(frame, 25, 20), kBlue));
    EXPECT_EQ(capture_window(covered), nullptr) << "its pixels under the other window are not known";
    EXPECT_EQ(lastError(), "Failed to capture window image");

    std::string const readBack = GetParam().name;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
        "[capture] The server lacks Composite or RENDER: capturing the screen as it shows, read back by " + readBack
            + "; windows that others cover cannot be captured.\n")
        << "said once";
}

INSTANTIATE_TEST_SUITE_P(ReadBacks, GlimpserWithoutComposite,
    ::testing::Values(ReadBack {"MIT-SHM", {"-extension", "Composite"}},
        ReadBack {"GetImage", {"-extension", "Composite", "-extension", "MIT-SHM"}}),
    [](auto const& info) { return std::string(info.param.name) == "MIT-SHM" ? "SharedMemory" : "GetImage"; });
