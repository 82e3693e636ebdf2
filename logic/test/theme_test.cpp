#include "logic/theme.hpp"

#include <gtest/gtest.h>

namespace inkvane {
namespace {

TEST(MyTheme, TheDarkFlagPicksTheSetAndTheStartIsLight)
{
    MyTheme const start = MyTheme::forDarkMode(false);
    EXPECT_EQ(start, MyTheme::light());
    EXPECT_EQ(start.background, Color(0xFFFFFFFF));
    EXPECT_EQ(start.iconColor, Color(0xFF000000));
    EXPECT_EQ(start.selectedBackground, Color(0x2C5250B1));
    EXPECT_EQ(start.brightness, Brightness::light);

    MyTheme const dark = MyTheme::forDarkMode(true);
    EXPECT_EQ(dark.background, Color(0xFF111111));
    EXPECT_EQ(dark.accent, Color(0xFF5E5CE6));
    EXPECT_EQ(dark.mutedText, Color(0xFF909191));
    EXPECT_EQ(dark.iconColor, Color(0xFFDFDFDF));
    EXPECT_EQ(dark.highlight, MyTheme::light().highlight);
    EXPECT_EQ(dark.selectedBackground, Color(0x677270BE));
    EXPECT_EQ(dark.border, Color(0xFF373232));
    EXPECT_EQ(dark.brightness, Brightness::dark);
}

TEST(MyTheme, OnlyAChangeOfBrightnessNotifiesDependents)
{
    MyTheme recoloured = MyTheme::dark();
    recoloured.background = Color(0xFF222222);
    struct Case {
        MyTheme previous;
        MyTheme next;
        bool notifies;
    };
    for (auto const& c :
        {Case {MyTheme::dark(), MyTheme::light(), true}, Case {MyTheme::light(), MyTheme::dark(), true},
            Case {MyTheme::dark(), recoloured, false}, Case {MyTheme::light(), MyTheme::light(), false}})
        EXPECT_EQ(themeUpdateShouldNotify(c.previous, c.next), c.notifies);
}

} // namespace
} // namespace inkvane
