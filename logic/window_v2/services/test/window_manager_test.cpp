#include "logic/window_v2/services/window_manager.hpp"

#include "engine/foundation/errors.hpp"
#include "platform/x11/session.hpp"

#include <regex>

#include <gtest/gtest.h>

namespace inkvane {
namespace {

KeyedWindow entry(std::string title, std::optional<int> displayIndex = std::nullopt)
{
    return KeyedWindow {.title = std::move(title), .displayIndex = displayIndex};
}

class WindowManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        manager.addListener([this] { ++notifications; });
    }
    std::vector<std::string> titles() const
    {
        std::vector<std::string> result;
        for (auto const& w : manager.windows())
            result.push_back(w.title);
        return result;
    }

    WindowManager manager;
    int notifications = 0;
};

TEST_F(WindowManagerTest, AddKeepsRegistrationOrderAndRemoveTakesTheKeyOnly)
{
    manager.add(entry("Toolbar Window"));
    manager.add(entry("Drawing Window 0", 0));
    manager.add(entry("Drawing Window 1", 1));
    EXPECT_EQ(notifications, 3);
    EXPECT_EQ(titles(), (std::vector<std::string> {"Toolbar Window", "Drawing Window 0", "Drawing Window 1"}));
    EXPECT_TRUE(manager.windows()[0].rect.isEmpty());

    manager.remove(manager.windows()[1].key);
    EXPECT_EQ(titles(), (std::vector<std::string> {"Toolbar Window", "Drawing Window 1"}));
    EXPECT_EQ(notifications, 4);

    manager.remove(WindowKey {}); // held by nobody
    EXPECT_EQ(titles().size(), 2u);
    EXPECT_EQ(notifications, 5);
}

TEST_F(WindowManagerTest, UpdateStoresANumberOnceAndANullChangesNothingButNotifies)
{
    manager.add(entry("Toolbar Window"));
    WindowKey const key = manager.windows()[0].key;
    struct Step {
        std::optional<std::int64_t> given;
        std::optional<std::int64_t> stored;
    };
    int expected = 1;
    for (auto const& s : {Step {std::nullopt, std::nullopt}, Step {1, 1}, Step {std::nullopt, 1}, Step {4, 4}}) {
        manager.updateWindowByKey(key, s.given);
        EXPECT_EQ(manager.windows()[0].windowNumber, s.stored);
        EXPECT_EQ(notifications, ++expected);
    }
}

TEST_F(WindowManagerTest, UpdatingAnUnknownKeyThrowsThePlainException)
{
    manager.add(entry("Toolbar Window"));
    WindowKey const stranger;
    try {
        manager.updateWindowByKey(stranger, 3);
        ADD_FAILURE() << "no exception";
    } catch (Exception const& e) {
        EXPECT_EQ(e.what(), "Exception: Window with key " + stranger.toString() + " not found");
    }
    EXPECT_TRUE(std::regex_match(stranger.toString(), std::regex(R"(\[#[0-9a-f]{5}\])"))) << stranger.toString();
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(toString(DialogType::toolOptions), "DialogType.toolOptions");
}

// A dialog's clean-up takes its entry out of the registry while the dialogs are being closed.
TEST_F(WindowManagerTest, ClosingTheDialogsDestroysEachOpenDialogAndLeavesTheOtherWindows)
{
    x11::forceHeadless();
    auto toolbar = std::make_shared<RegularWindowController>(Size {32, 32}, "Toolbar Window");
    auto dialog = [this](WindowKey key, std::string title) {
        auto forget = std::make_shared<CallbackDialogWindowControllerDelegate>([this, key] { manager.remove(key); });
        return std::make_shared<DialogWindowController>(std::move(title), std::move(forget));
    };
    WindowKey const open;
    WindowKey const closed;
    auto const openDialog = dialog(open, "Tool Options");
    auto const closedDialog = dialog(closed, "Closed Options");
    closedDialog->destroy();
    manager.add({.isMainWindow = true, .controller = toolbar, .title = "Toolbar Window"});
    manager.add(
        {.key = open, .controller = openDialog, .title = "Tool Options", .dialogType = DialogType::toolOptions});
    manager.add(entry("Drawing Window 0", 0)); // no controller
    manager.add({.key = closed, .controller = closedDialog, .title = "Closed Options"});
    std::vector<std::string> announced;
    manager.closeDialogWindows([&](KeyedWindow const& w) {
        announced.push_back(w.title);
        EXPECT_EQ(w.key == open, !openDialog->isDestroyed()) << "told before it is destroyed";
    });
    EXPECT_EQ(announced, (std::vector<std::string> {"Tool Options", "Closed Options"}));
    EXPECT_TRUE(openDialog->isDestroyed());
    EXPECT_FALSE(toolbar->isDestroyed());
    // The closed dialog's clean-up ran before it was registered: only the open one's took its entry.
    EXPECT_EQ(titles(), (std::vector<std::string> {"Toolbar Window", "Drawing Window 0", "Closed Options"}));
}

TEST(WindowKey, EveryKeyIsNewAndACopyIsTheSameKey)
{
    WindowKey const a;
    WindowKey const b;
    WindowKey const copy = a;
    EXPECT_NE(a, b);
    EXPECT_EQ(a, copy);
    EXPECT_NE(a.toString(), b.toString());
}

TEST(WindowDelegates, OnlyAUserCloseOfAMainWindowEndsTheProgram)
{
    MainControllerWindowDelegate main;
    main.onWindowDestroyed(WindowDestroyReason::application); // returns: the program goes on
    EXPECT_EXIT(main.onWindowDestroyed(WindowDestroyReason::user), testing::ExitedWithCode(0), "");

    int calls = 0;
    CallbackDialogWindowControllerDelegate dialog([&] { ++calls; });
    dialog.onWindowDestroyed(WindowDestroyReason::application);
    dialog.onWindowDestroyed(WindowDestroyReason::user);
    EXPECT_EQ(calls, 2);
}

} // namespace
} // namespace inkvane
