#include "logic/window_v2/services/window_v2_screenshot_service.hpp"

#include "logic/window_v2/services/screenshot_files.hpp"
#include "logic/window_v2/services/test/test_support.hpp"
#include "logic/window_v2/services/window_v2_state.hpp"

#include "engine/runtime/engine_app_delegate.hpp"

#include "testing/temporary_folder.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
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

class ScreenshotFilesTest : public ::testing::Test {
protected:
    inkvane::testing::TemporaryFolder m_folder {"screenshot-files"};
    fs::path const root = m_folder.path();
};

std::vector<std::string> namesIn(fs::path const& folder)
{
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// File systems that lack the no-replace rename (NFS, ecryptfs, FUSE homes answer EINVAL) and some that lack hard
// links too: each still gets every file under a name of its own, whole, with no temporary left behind.
TEST_F(ScreenshotFilesTest, EveryFileSystemGetsEveryFileUnderItsOwnNameAndNoTemporaryIsLeft)
{
    using Call = int (*)(char const*, char const*);
    Call const invalid = [](char const*, char const*) {
        errno = EINVAL;
        return -1;
    };
    Call const notPermitted = [](char const*, char const*) {
        errno = EPERM;
        return -1;
    };
    auto const& system = ScreenshotFileSystem::system();
    struct Case {
        char const* name;
        ScreenshotFileSystem fileSystem;
    };
    Case const cases[] {
        {"no-replace rename", system},
        {"no rename: hard link", {invalid, system.link}},
        {"neither: exclusive create and copy", {invalid, notPermitted}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path const folder = root / c.name / "Pictures" / "Inkvane";
        std::string const first
            = writeScreenshotFile(folder, "inkvane_screenshot_", 1700000000123, {1, 2, 3}, c.fileSystem);
        std::string const second
            = writeScreenshotFile(folder, "inkvane_screenshot_", 1700000000123, {4, 5}, c.fileSystem);
        EXPECT_EQ(first, folder.string() + "/inkvane_screenshot_1700000000123.png");
        EXPECT_EQ(second, folder.string() + "/inkvane_screenshot_1700000000123_1.png");
        EXPECT_EQ(contentOf(first), "\x01\x02\x03");
        EXPECT_EQ(contentOf(second), "\x04\x05");
        EXPECT_EQ(namesIn(folder),
            (std::vector<std::string> {
                "inkvane_screenshot_1700000000123.png", "inkvane_screenshot_1700000000123_1.png"}));
        EXPECT_EQ(fs::status(second).permissions() & fs::perms::others_read, fs::perms::others_read);
    }
}

mode_t g_temporaryMode = 0;
void noteMode(char const* temporary)
{
    struct stat st {};
    g_temporaryMode = ::stat(temporary, &st) == 0 ? st.st_mode & 07777 : 0;
}

// A screenshot is as private as the user's umask makes new files, and so is its temporary, whichever way the file
// takes its name.
TEST_F(ScreenshotFilesTest, TheFileAndItsTemporaryTakeTheirModeFromTheUmask)
{
    // The first placement call sees the temporary: it notes its mode, then renames it or fails as a file system would.
    using Call = int (*)(char const*, char const*);
    Call const renameNoting = [](char const* from, char const* to) {
        noteMode(from);
        return ScreenshotFileSystem::system().renameNoReplace(from, to);
    };
    Call const invalidNoting = [](char const* from, char const*) {
        noteMode(from);
        errno = EINVAL;
        return -1;
    };
    Call const notPermitted = [](char const*, char const*) {
        errno = EPERM;
        return -1;
    };
    struct Case {
        char const* name;
        ScreenshotFileSystem fileSystem;
    };
    Case const cases[] {
        {"rename", {renameNoting, ScreenshotFileSystem::system().link}},
        {"link", {invalidNoting, ScreenshotFileSystem::system().link}},
        {"copy", {invalidNoting, notPermitted}},
    };
    for (mode_t const mask : {0077, 0027, 0022, 0002}) {
        for (auto const& c : cases) {
            char umaskText[8];
            std::snprintf(umaskText, sizeof umaskText, "%04o", unsigned(mask));
            SCOPED_TRACE(std::string(c.name) + ", umask " + umaskText);
            fs::path const folder = root / c.name;
            fs::create_directories(folder);
            fs::permissions(folder,
                fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
                    | fs::perms::others_exec);
            g_temporaryMode = 0;
            mode_t const previous = ::umask(mask);
            std::string const path = writeScreenshotFile(folder, "inkvane_screenshot_", 1, {1, 2, 3}, c.fileSystem);
            ::umask(previous);
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
            EXPECT_EQ(g_temporaryMode, 0666 & ~mask);
        }
    }
}

// The program ending on purpose (the exit button, a termination signal) while a screenshot is being written leaves no
// part of it behind.
TEST_F(ScreenshotFilesTest, EndingTheProgramDuringAWriteLeavesNothingBehind)
{
    GTEST_FLAG_SET(death_test_style, "fast"); // a forked child, which writes into this test's folder
    fs::path const folder = root / "Inkvane";
    // Ends the program as the temporary, written and flushed, is about to take its name.
    ScreenshotFileSystem const ending {
        [](char const*, char const*) -> int { exitProcess(0); }, ScreenshotFileSystem::system().link};
    EXPECT_EXIT(
        writeScreenshotFile(folder, "inkvane_screenshot_", 1, {1, 2, 3}, ending), ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(namesIn(folder).empty());
}

// At start the program removes the temporaries that an earlier run left (it crashed or was killed while writing):
// files of exactly their pattern, and only while no writer holds them; nothing else in the folder.
TEST_F(ScreenshotFilesTest, AbandonedTemporariesAreRemovedAndNothingElse)
{
    fs::path const folder = root / "Inkvane";
    fs::create_directories(folder / ".inkvane_window_1700000000123-Folder");
    std::vector<std::string> const abandoned {".inkvane_screenshot_1700000000123-a1B2c3", ".inkvane_window_1-zzzzzz",
        ".inkvane_fullscreen_1700000000999-XXXXXX"};
    std::vector<std::string> const kept {"inkvane_screenshot_1700000000123.png", ".inkvane_screenshot_1700000000123",
        ".inkvane_screenshot_17000x0000123-a1B2c3", ".inkvane_screenshot_1700000000123-a1B2c", ".inkvane_-a1B2c3",
        ".inkvane_screenshot_1700000000123-a1B2c3d", ".other_1700000000123-a1B2c3", "notes.txt",
        ".inkvane_window_1-writer"};
    for (auto const& name : abandoned)
        std::ofstream(folder / name) << "part";
    for (auto const& name : kept)
        std::ofstream(folder / name) << "keep";
    fs::create_symlink(folder / "notes.txt", folder / ".inkvane_window_2-linked");
    // A temporary a running program is writing: it holds it locked.
    int const writer = ::open((folder / ".inkvane_window_1-writer").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);

    removeAbandonedScreenshotTemporaries(folder);
    ::close(writer);
    std::vector<std::string> expected = kept;
    expected.push_back(".inkvane_window_1700000000123-Folder");
    expected.push_back(".inkvane_window_2-linked");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(folder), expected);
    EXPECT_EQ(contentOf(folder / "notes.txt"), "keep");
    removeAbandonedScreenshotTemporaries(root / "missing"); // no folder yet: nothing to do
}

TEST_F(ScreenshotFilesTest, AFolderThatCannotBeWrittenOrMadeFailsWithItsNameAndLeavesNothing)
{
    auto const failure = [](fs::path const& folder) -> std::string {
        try {
            writeScreenshotFile(folder, "p_", 1, {1});
        } catch (std::system_error const& e) {
            return e.what();
        }
        return "wrote into " + folder.string();
    };
    std::ofstream(root / "file") << "x"; // a file where a folder should be
    fs::path const blocked = root / "file" / "Inkvane";
    EXPECT_TRUE(failure(blocked).starts_with("Cannot create the folder " + blocked.string() + ": "))
        << failure(blocked);

    fs::path const locked = root / "locked" / "Inkvane";
    testing_support::UnwritableFolder unwritable(locked);
    if (!unwritable.ok())
        GTEST_SKIP() << "no way to make a folder unwritable here";
    EXPECT_TRUE(failure(locked).starts_with("Cannot create a file in " + locked.string() + ": ")) << failure(locked);
    EXPECT_TRUE(namesIn(locked).empty());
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
    ::testing::internal::CaptureStdout();
    for (auto const& s : steps) {
        service.updateHoveredWindow(s.pointer);
        EXPECT_EQ(state.hoveredWindowId, s.hovered) << s.pointer.toString();
        EXPECT_EQ(state.hoverVersion.value(), s.version) << s.pointer.toString();
    }
    std::string const out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
        "[ScreenshotService] Hovered window: Front (HWND: 11)\n"
        "[ScreenshotService] Hovered window: Back (HWND: 13)\n");
    EXPECT_EQ(service.findWindowAt(300, 150)->hwnd, 12) << "right edges are outside";
}

} // namespace
} // namespace inkvane
