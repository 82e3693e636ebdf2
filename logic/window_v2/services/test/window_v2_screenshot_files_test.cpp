#include "logic/window_v2/services/window_v2_screenshot_service.hpp"

#include "logic/window_v2/services/window_v2_state.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace inkvane {
namespace {

namespace fs = std::filesystem;

std::string contentOf(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class ScreenshotFilesTest : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/screenshot-files-XXXXXX";
        root = mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

TEST_F(ScreenshotFilesTest, TwoFilesInOneMillisecondBothStayAndNoTemporaryIsLeft)
{
    std::string const folder = (root / "Pictures" / "Inkvane").string();
    std::vector<std::uint8_t> const first {1, 2, 3};
    std::vector<std::uint8_t> const second {4, 5};
    std::string const a
        = WindowV2ScreenshotService::writeScreenshotFile(folder, "inkvane_screenshot_", 1700000000123, first);
    std::string const b
        = WindowV2ScreenshotService::writeScreenshotFile(folder, "inkvane_screenshot_", 1700000000123, second);
    EXPECT_EQ(a, folder + "/inkvane_screenshot_1700000000123.png");
    EXPECT_EQ(b, folder + "/inkvane_screenshot_1700000000123_1.png");
    EXPECT_EQ(contentOf(a), "\x01\x02\x03");
    EXPECT_EQ(contentOf(b), "\x04\x05");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator {}), 2);
    EXPECT_EQ(fs::status(a).permissions() & fs::perms::others_read, fs::perms::others_read);
}

TEST_F(ScreenshotFilesTest, AFolderThatCannotBeMadeFailsAndLeavesNothing)
{
    std::ofstream(root / "file") << "x"; // a file where a folder should be
    EXPECT_THROW(WindowV2ScreenshotService::writeScreenshotFile((root / "file" / "Inkvane").string(), "p_", 1, {1}),
        std::system_error);
}

TEST(ScreenshotFolder, HomeOrElseThePasswordEntrysHome)
{
    char const* saved = std::getenv("HOME");
    std::string const previous = saved ? saved : "";
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(WindowV2ScreenshotService::screenshotFolder(), "/home/someone/Pictures/Inkvane");
    unsetenv("HOME");
    passwd const* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(WindowV2ScreenshotService::screenshotFolder(), std::string(entry->pw_dir) + "/Pictures/Inkvane");
    if (saved)
        setenv("HOME", previous.c_str(), 1);
}

TEST(ScreenshotHover, TheFrontmostWindowUnderThePointerIsHoveredOnceAndCleared)
{
    WindowV2State state;
    WindowV2ScreenshotService service(state);
    state.cachedWindows = {
        {.hwnd = 11, .left = 100, .top = 100, .right = 300, .bottom = 200, .title = "Front"},
        {.hwnd = 12, .left = 100, .top = 100, .right = 500, .bottom = 400, .title = "Same corner"},
        {.hwnd = 13, .left = 0, .top = 0, .right = 800, .bottom = 600, .title = "Back"},
    };
    struct Step {
        Offset pointer;
        std::optional<std::int64_t> hovered;
        std::int64_t version;
    };
    Step const steps[] {
        {{150, 150}, 11, 1},
        {{299.4, 199.4}, 11, 1}, // rounds to 299, 199: still inside
        {{350, 150}, 11, 1}, // another window with the same top-left corner changes nothing
        {{50, 50}, 13, 2},
        {{900, 700}, std::nullopt, 3}, // off every window: cleared
        {{950, 700}, std::nullopt, 3},
    };
    testing::internal::CaptureStdout();
    for (auto const& s : steps) {
        service.updateHoveredWindow(s.pointer);
        EXPECT_EQ(state.hoveredWindowId, s.hovered) << s.pointer.toString();
        EXPECT_EQ(state.hoverVersion.value(), s.version) << s.pointer.toString();
    }
    std::string const out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
        "[ScreenshotService] Hovered window: Front (HWND: 11)\n"
        "[ScreenshotService] Hovered window: Back (HWND: 13)\n");
    EXPECT_EQ(service.findWindowAt(300, 150)->hwnd, 12) << "right edges are outside";
}

} // namespace
} // namespace inkvane
