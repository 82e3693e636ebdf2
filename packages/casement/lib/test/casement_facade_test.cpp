#include "packages/casement/lib/casement.hpp"

#include "packages/casement/linux/test/test_windows.hpp"

#include "engine/foundation/event_loop.hpp"
#include "engine/foundation/text_form.hpp"

#include "platform/appkit/headless.hpp"
#include "platform/appkit/screen.hpp"
#include "platform/coregraphics/window_level.hpp"
#include "platform/x11/session.hpp"
#include "testing/temporary_folder.hpp"

#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>

#include <gtest/gtest.h>

using inkvane::Casement;
using inkvane::WindowEvent;
namespace fs = std::filesystem;
namespace appkit = inkvane::appkit;
using inkvane::PixelRect;

namespace {

std::string const kBundleLibrary = INKVANE_TEST_BIN_DIR "/../Frameworks/libCasement.so";

std::vector<std::string> linesOf(std::string const& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A scratch folder that is also the working directory while the test runs.
class ScratchDirectory {
public:
    ScratchDirectory()
        : m_previous(fs::current_path())
    {
        fs::create_directories(root() / "work");
        fs::create_directories(root() / "bin");
        fs::current_path(root() / "work");
    }
    ~ScratchDirectory() { fs::current_path(m_previous); }
    fs::path const& root() const { return m_root.path(); }

    // A link to the real library at root/relative (same file, so the loader hands out the same library).
    void link(std::string const& relative) const
    {
        fs::create_directories((root() / relative).parent_path());
        fs::create_symlink(fs::canonical(kBundleLibrary), root() / relative);
    }
    // A file at root/relative that is no library for this machine.
    void junk(std::string const& relative) const
    {
        fs::create_directories((root() / relative).parent_path());
        std::ofstream(root() / relative) << std::string(256, 'x');
    }

private:
    fs::path m_previous;
    inkvane::testing::TemporaryFolder m_root {"casement-facade"};
};

class CasementFacade : public ::testing::Test {
protected:
    void SetUp() override
    {
        inkvane::x11::forceHeadless();
        appkit::Screen::setHeadlessScreens(
            {{PixelRect::fromXYWH(0, 0, 1920, 1080), PixelRect::fromXYWH(0, 25, 1920, 1055)},
                {PixelRect::fromXYWH(1920, 0, 1280, 1024), std::nullopt}});
        inkvane::setExecutableDirectory(INKVANE_TEST_BIN_DIR);
    }
    void TearDown() override { casement::testing::closeAllWindows(); }

    Casement& casement() { return Casement::instance(); }

    // Shows an engine window through Casement's interception and waits until the facade has answered.
    std::shared_ptr<appkit::Window> shownWindow(std::string const& title, appkit::Rect frame = {100, 100, 400, 300})
    {
        auto window = casement::testing::makeEngineWindow(frame);
        window->setTitle(title);
        window->makeKeyAndOrderFront(nullptr);
        EXPECT_TRUE(inkvane::pumpUntil([&] { return window->isVisible(); }));
        return window;
    }
};

} // namespace

TEST_F(CasementFacade, EveryOperationIsInertBeforeInit)
{
    auto& c = casement();
    EXPECT_EQ(c.bindings(), nullptr);
    EXPECT_EQ(c.getTitle(1), "");
    EXPECT_EQ(c.getFrame(1), std::nullopt);
    EXPECT_EQ(c.getDisplayCount(), 0);
    EXPECT_EQ(c.getDisplayInfo(0), std::nullopt);
    EXPECT_EQ(c.getPrimaryDisplay(), std::nullopt);
    EXPECT_EQ(c.getWindowDisplay(1), 0);
    EXPECT_EQ(c.getMainWindow(), -1);
    EXPECT_EQ(c.getFlutterViewId(1), -1);
    EXPECT_TRUE(c.getTrackedWindows().empty());
    EXPECT_EQ(c.startMouseTracking(1), -1);
    bool called = false;
    c.setMouseCallback([&](std::int64_t, std::int32_t, double, double, double) { called = true; });
    c.setAlpha(1, 0.5);
    c.setHideFromSwitcher(1, true);
    c.makeActive(1);
    // Nothing was loaded: a window shown now is not held by Casement.
    auto window = casement::testing::makeEngineWindow();
    window->makeKeyAndOrderFront(nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->alphaValue(), 1.0);
    EXPECT_FALSE(called);
}

// Each layout is searched in a child process: once loaded, the library answers to its bare name for good.
TEST_F(CasementFacade, SearchTakesTheFirstListedPathThatOpens)
{
    struct Case {
        char const* name;
        std::vector<std::string> links;
        std::vector<std::string> junk;
        std::size_t opened; // index into the list
    };
    // root/bin is the executable directory and root/work the working directory.
    std::vector<Case> const cases {
        {"framework without the Versions link", {"Frameworks/Casement.framework/Casement"}, {}, 1},
        {"bundle with a library for another processor first",
            {"Frameworks/casement.framework/Frameworks/libCasement.so"}, {"Frameworks/libCasement.so"}, 3},
        {"development layout below the working directory", {"work/packages/casement/linux/lib/libCasement.so"}, {}, 6},
        {"development layout beside it", {"packages/casement/linux/lib/libCasement.so"}, {}, 7},
        {"bundle and development layout", {"Frameworks/libCasement.so", "packages/casement/linux/lib/libCasement.so"},
            {}, 2},
    };
    for (auto const& c : cases) {
        EXPECT_EXIT(
            {
                ScratchDirectory scratch;
                inkvane::setExecutableDirectory((scratch.root() / "bin").string());
                for (auto const& l : c.links)
                    scratch.link(l);
                for (auto const& j : c.junk)
                    scratch.junk(j);
                auto const search = inkvane::searchLibrary(inkvane::kCasementLibraryPaths);
                bool ok = search.library && search.openedPath == inkvane::kCasementLibraryPaths[c.opened]
                    && search.failures.size() == c.opened;
                for (std::size_t i = 0; ok && i < c.opened; ++i)
                    ok = search.failures[i].starts_with(std::string(inkvane::kCasementLibraryPaths[i]) + ": ");
                std::fprintf(
                    stderr, "opened %s after %zu failures\n", search.openedPath.c_str(), search.failures.size());
                std::exit(ok ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << c.name;
    }
}

TEST_F(CasementFacade, LoadErrorListsEveryPathThenTheDirectoryAndAdviceAndTheNextInitSearchesAgain)
{
    {
        ScratchDirectory scratch;
        scratch.junk("Frameworks/libCasement.so");
        inkvane::setExecutableDirectory((scratch.root() / "bin").string());
        std::string message;
        try {
            casement().init();
        } catch (inkvane::StateError const& e) {
            message = e.what();
        }
        EXPECT_NE(message.back(), '\n');
        auto const lines = linesOf(message);
        ASSERT_EQ(lines.size(), 16u) << message;
        EXPECT_EQ(lines[0], "Bad state: Could not load libCasement.so.");
        EXPECT_EQ(lines[1], "Attempted paths:");
        for (std::size_t i = 0; i < inkvane::kCasementLibraryPaths.size(); ++i) {
            std::string const prefix = "  " + std::string(inkvane::kCasementLibraryPaths[i]) + ": ";
            EXPECT_TRUE(lines[2 + i].starts_with(prefix)) << lines[2 + i];
            EXPECT_GT(lines[2 + i].size(), prefix.size()) << "carries the loader's text";
        }
        EXPECT_NE(lines[4].find("invalid ELF header"), std::string::npos) << lines[4];
        EXPECT_EQ(lines[10], "Current working directory: " + (scratch.root() / "work").string());
        EXPECT_EQ(lines[11], "");
        EXPECT_EQ(lines[12], "Solutions:");
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(lines[13 + i].starts_with(std::to_string(i + 1) + ". ")) << lines[13 + i];
        EXPECT_EQ(casement().bindings(), nullptr);
    }
    inkvane::setExecutableDirectory(INKVANE_TEST_BIN_DIR);

    // A set-up whose casement_init fails after Casement began holding shows: the window shown then is held, kept
    // through the retry and shown, styled, once the set-up succeeds.
    std::vector<std::string> created;
    casement().onWindowCreated = [&](WindowEvent const& e) { created.push_back(e.title); };
    EXPECT_THROW(casement().init([](inkvane::CasementBindings& b) { b.casement_init.replace([] { return -1; }); }),
        inkvane::StateError);
    auto held = casement::testing::makeEngineWindow();
    held->setTitle("shown during the retry");
    // What the failed set-up did before failing: Casement holds shows now.
    void* library = dlopen(kBundleLibrary.c_str(), RTLD_NOW);
    ASSERT_NE(library, nullptr);
    reinterpret_cast<std::int32_t (*)()>(dlsym(library, "casement_init"))();
    held->makeKeyAndOrderFront(nullptr);
    EXPECT_FALSE(held->isVisible());
    bool answered = false;
    casement().showsAnswered().then([&] { answered = true; });
    inkvane::pumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(held->isVisible()) << "kept until the set-up succeeds";
    EXPECT_FALSE(answered);

    casement().init();
    EXPECT_NE(casement().bindings(), nullptr);
    ASSERT_TRUE(inkvane::pumpUntil([&] { return held->isVisible() && answered; }));
    EXPECT_EQ(created, std::vector<std::string> {"shown during the retry"});
    casement().onWindowCreated = nullptr;
}

TEST_F(CasementFacade, HeldShowsBecomeCreatedEventsAndAreAnsweredEvenWhenTheHandlerFails)
{
    casement().init();
    casement().init(); // registers nothing more
    std::vector<std::string> events;
    std::vector<bool> visibleDuringHandler;
    std::shared_ptr<appkit::Window> pending;
    casement().onWindowCreated = [&](WindowEvent const& e) {
        events.push_back(e.toString());
        visibleDuringHandler.push_back(pending && pending->isVisible());
        if (e.title == "fails")
            throw inkvane::StateError("styling failed");
    };
    pending = casement::testing::makeEngineWindow();
    pending->setTitle("Caf\xC3\xA9 window");
    pending->makeKeyAndOrderFront(nullptr);
    EXPECT_FALSE(pending->isVisible()) << "held until the facade answers";
    ASSERT_TRUE(inkvane::pumpUntil([&] { return pending->isVisible(); }));
    std::int64_t const number = casement().getMainWindow();
    EXPECT_EQ(events,
        std::vector<std::string> {"WindowEvent(type: WindowEventType.created, windowNumber: " + std::to_string(number)
            + ", title: \"Caf\xC3\xA9 window\", pos: (0.0, 0.0), size: 0.0x0.0)"});
    EXPECT_EQ(visibleDuringHandler, std::vector<bool> {false});

    testing::internal::CaptureStderr();
    auto failing = shownWindow("fails");
    std::string const errors = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(errors.starts_with("Casement callback error: Bad state: styling failed\n")) << errors;
    EXPECT_EQ(linesOf(errors).size(), 2u) << "the message, then the stack trace";

    casement().onWindowCreated = nullptr;
    auto unhandled = shownWindow("nobody listens");
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(CasementFacade, WindowEventsReachTheirHandlers)
{
    casement().init();
    auto window = shownWindow("Caf\xC3\xA9");
    std::vector<WindowEvent> moved;
    std::vector<WindowEvent> resized;
    casement().onWindowMoved = [&](WindowEvent const& e) { moved.push_back(e); };
    casement().onWindowResized = [&](WindowEvent const& e) { resized.push_back(e); };
    window->setFrame({150, 120, 400, 300});
    window->setFrame({150, 120, 500, 350});
    ASSERT_TRUE(inkvane::pumpUntil([&] { return !moved.empty() && !resized.empty(); }));
    EXPECT_EQ(moved.front().toString(),
        "WindowEvent(type: WindowEventType.moved, windowNumber: " + std::to_string(casement().getMainWindow())
            + ", title: \"Caf\xC3\xA9\", pos: (150.0, 120.0), size: 400.0x300.0)");
    EXPECT_EQ(resized.back().width, 500.0);
    EXPECT_EQ(resized.back().title, "Caf\xC3\xA9");
}

TEST_F(CasementFacade, GettersCopyOutParametersAndStrings)
{
    casement().init();
    auto window = shownWindow(std::string(300, 't'), {10, 20, 640, 480});
    auto empty = shownWindow("");
    auto const tracked = casement().getTrackedWindows();
    ASSERT_EQ(tracked.size(), 2u);
    std::int64_t const first = tracked[0];
    std::int64_t const n = tracked[1];

    EXPECT_EQ(casement().getTitle(first), std::string(300, 't'));
    EXPECT_EQ(casement().getTitle(n), "");
    EXPECT_EQ(casement().getTitle(9999), "");
    EXPECT_EQ(casement().getFrame(first), (Casement::Frame {10, 20, 640, 480}));
    EXPECT_EQ(casement().getFrame(9999), std::nullopt);
    EXPECT_EQ(casement().getFlutterViewId(first), 7);
    EXPECT_EQ(casement().getWindowDisplay(first), 0);

    EXPECT_EQ(casement().getDisplayCount(), 2);
    ASSERT_TRUE(casement().getDisplayInfo(1));
    EXPECT_EQ(casement().getDisplayInfo(0)->toString(),
        "DisplayInfo(x: 0.0, y: 0.0, 1920.0x1080.0, work: 1920.0x1055.0, scale: 1.0, primary: true)");
    EXPECT_EQ(casement().getDisplayInfo(2), std::nullopt);
    EXPECT_EQ(casement().getDisplayInfo(-1), std::nullopt);
    ASSERT_TRUE(casement().getPrimaryDisplay());
    EXPECT_EQ(casement().getPrimaryDisplay()->width, 1920.0);
}

TEST_F(CasementFacade, SettersPassTheirArgumentsAsDeclared)
{
    casement().init();
    auto window = shownWindow("styled", {100, 100, 320, 240});
    auto& w = *window;
    std::int64_t const n = casement().getMainWindow();
    auto& c = casement();
    auto const highest = inkvane::coregraphics::windowLevelForKey(14); // levels count from the highest
    struct Step {
        char const* name;
        std::function<void()> call;
        std::function<bool()> holds;
    };
    // In order: each step's effect is checked once Casement has run what it queued.
    Step const steps[] = {
        {"setAlpha", [&] { c.setAlpha(n, 0.05); }, [&] { return w.alphaValue() == static_cast<double>(0.05f); }},
        {"a number that names no window", [&] { c.setAlpha(9999, 1.0); },
            [&] { return w.alphaValue() == static_cast<double>(0.05f); }},
        {"setFrame", [&] { c.setFrame(n, 30, 40, 320, 240); },
            [&] {
                return w.frame() == appkit::Rect {30, 40, 320, 240};
            }},
        {"setPosition", [&] { c.setPosition(n, 60, 70); },
            [&] {
                return w.frame() == appkit::Rect {60, 70, 320, 240};
            }},
        {"center", [&] { c.center(n, -1); }, [&] { return w.frame().x == (1920 - 320) / 2; }},
        {"setShadow", [&] { c.setShadow(n, false); }, [&] { return !w.hasShadow(); }},
        {"setResizable", [&] { c.setResizable(n, false); },
            [&] { return (w.styleMask() & appkit::style::resizable) == 0; }},
        {"setIgnoresMouseEvents", [&] { c.setIgnoresMouseEvents(n, true); }, [&] { return w.ignoresMouseEvents(); }},
        {"setHideFromTaskbar", [&] { c.setHideFromTaskbar(n, true); }, [&] { return w.collectionBehavior() == 258; }},
        {"setHideFromSwitcher", [&] { c.setHideFromSwitcher(n, true); },
            [&] { return w.collectionBehavior() == 322 && w.hidesOnDeactivate(); }},
        {"setHideFromTabBar", [&] { c.setHideFromTabBar(n, true); }, [&] { return w.tabbingMode() == 2; }},
        {"setAlwaysOnTop", [&] { c.setAlwaysOnTop(n, true, true); },
            [&] { return w.level() > 0 && w.level() < highest && !w.hidesOnDeactivate(); }},
        {"setWindowLevel", [&] { c.setWindowLevel(n, 7); }, [&] { return w.level() == highest + 7; }},
        {"makeTitlebarTransparent", [&] { c.makeTitlebarTransparent(n); },
            [&] { return w.titlebarAppearsTransparent(); }},
        {"makeFrameless", [&] { c.makeFrameless(n); }, [&] { return w.styleMask() == appkit::style::borderless; }},
        {"setWindowEffect", [&] { c.setWindowEffect(n, 1); }, [] { return true; }},
        {"forceRedraw", [&] { c.forceRedraw(n); }, [] { return true; }},
        {"startDrag", [&] { c.startDrag(n); }, [] { return true; }},
        {"orderFront", [&] { c.orderFront(n); }, [&] { return w.isVisible(); }},
        {"makeActive", [&] { c.makeActive(n); }, [&] { return w.isKeyWindow(); }},
    };
    for (auto const& step : steps) {
        step.call();
        casement::testing::drainMainQueue();
        EXPECT_TRUE(step.holds()) << step.name;
    }
}

TEST_F(CasementFacade, MouseCallbackArrivesOnTheLoopAndCanBeReplacedAndRemoved)
{
    casement().init();
    auto window = shownWindow("tracked", {0, 0, 100, 100});
    std::int64_t const n = casement().getMainWindow();
    casement().setMouseCallback(nullptr); // nothing installed yet: only Casement's pointer is cleared
    std::vector<std::string> calls;
    auto record = [&](char const* who) {
        return [&calls, who](std::int64_t window, std::int32_t type, double x, double y, double delta) {
            calls.push_back(std::string(who) + " " + std::to_string(window) + " " + std::to_string(type) + " "
                + inkvane::doubleText(x) + "," + inkvane::doubleText(y) + " " + inkvane::doubleText(delta));
        };
    };
    casement().setMouseThrottle(0);
    casement().setMouseCallback(record("first"));
    ASSERT_EQ(casement().startMouseTracking(n), 0);
    appkit::headless::injectMouseEvent(appkit::EventType::mouseMoved, {500, 400});
    EXPECT_TRUE(calls.empty()) << "the callback only posts";
    ASSERT_TRUE(inkvane::pumpUntil([&] { return calls.size() == 1; }));

    casement().setMouseCallback(record("second"));
    appkit::headless::injectMouseEvent(appkit::EventType::scrollWheel, {500, 400}, -2.0);
    ASSERT_TRUE(inkvane::pumpUntil([&] { return calls.size() == 2; }));
    casement().setMouseCallback(nullptr);
    appkit::headless::injectMouseEvent(appkit::EventType::mouseMoved, {510, 400});
    casement::testing::drainMainQueue();
    casement().stopMouseTracking();
    std::string const number = std::to_string(n);
    EXPECT_EQ(calls,
        (std::vector<std::string> {
            "first " + number + " 0 500.0,400.0 0.0", "second " + number + " 6 500.0,400.0 -2.0"}));
}

TEST(CasementStrings, NativeTextIsReadAsBoundedUtf8)
{
    std::string const long12k = std::string(12'000, 'a');
    struct Case {
        char const* name;
        char const* input;
        std::string expected;
    };
    Case const cases[] = {
        {"NULL", nullptr, ""},
        {"two-byte letter", "\xC3\xA9", "\xC3\xA9"},
        {"lone 0xFF",
            "a\xFF"
            "b",
            "a\xEF\xBF\xBD"
            "b"},
        {"stops at the first NUL", "ab\0cd", "ab"},
        {"cut after 10,000 bytes", long12k.c_str(), std::string(10'000, 'a')},
    };
    for (auto const& c : cases)
        EXPECT_EQ(Casement::convertCStringToString(c.input), c.expected) << c.name;
}

TEST(CasementRecords, WindowEventTextForms)
{
    EXPECT_EQ(inkvane::toString(inkvane::WindowEventType::deactivated), "WindowEventType.deactivated");
    WindowEvent const e {inkvane::WindowEventType::resized, 12, "T", 1.5, -2, 300, 200.25};
    EXPECT_EQ(e.toString(),
        "WindowEvent(type: WindowEventType.resized, windowNumber: 12, title: \"T\", pos: (1.5, -2.0), size: "
        "300.0x200.25)");
}
