#include "packages/keychord/lib/keychord.hpp"

#include "platform/x11/session.hpp"

#include <filesystem>

#include <gtest/gtest.h>

using inkvane::Keychord;

TEST(KeychordFacade, ScreenshotKeyCodesAreTheDigitKeysAndEachReadIsANewMap)
{
    auto first = Keychord::screenshotHotkeyKeycodes();
    EXPECT_EQ(first, (std::map<int, int> {{1, 18}, {2, 19}, {3, 20}, {4, 21}, {5, 23}}));
    first[1] = 0;
    EXPECT_EQ(Keychord::screenshotHotkeyKeycodes().at(1), 18);
}

TEST(KeychordFacade, RegisteringInitialisesFirstAndItsFailureRegistersNothing)
{
    inkvane::x11::forceHeadless(); // no X display: Keychord cannot install its handler
    inkvane::setExecutableDirectory(INKVANE_TEST_BIN_DIR);
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            Keychord::instance().registerHotkey(1, 18, 0xB00);
            ADD_FAILURE() << "registered without a handler";
        } catch (inkvane::StateError const& e) {
            EXPECT_STREQ(e.what(), "Bad state: keychord_init failed: -1") << "attempt " << attempt;
        }
    }
}

TEST(KeychordFacade, WithoutTheLibraryInitExplainsWhereItBelongs)
{
    std::filesystem::path const nowhere = std::filesystem::temp_directory_path() / "keychord-facade-nowhere";
    std::filesystem::create_directories(nowhere / "bin");
    inkvane::setExecutableDirectory((nowhere / "bin").string());
    try {
        Keychord::instance().init();
        ADD_FAILURE() << "loaded from nowhere";
    } catch (inkvane::UnsupportedError const& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with(
            "Unsupported operation: Could not load libKeychord.so. If running from a Flutter macOS bundle, it must "
            "exist at: @executable_path/../Frameworks/libKeychord.so."))
            << e.what();
    }
}
