#include "logic/theme_provider.hpp"

#include "engine/foundation/errors.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/test/widget_tester.hpp"

#include <gtest/gtest.h>

namespace inkvane {
namespace {

// Records the theme it reads and how often it built.
struct ThemeProbe {
    int builds = 0;
    std::optional<MyTheme> seen;
    std::string error;

    WidgetRef widget()
    {
        return make<Builder>([this](BuildContext& context) -> WidgetRef {
            ++builds;
            try {
                seen = ThemeProvider::of(context);
            } catch (StateError const& e) {
                error = e.what();
            }
            return SizedBox::shrink();
        });
    }
};

TEST(ThemeProvider, HandsDownItsThemeAndRebuildsDependentsOnlyWhenTheBrightnessChanges)
{
    ThemeProbe probe;
    WidgetRef const child = probe.widget();
    testing::WidgetTester tester(make<ThemeProvider>(MyTheme::forDarkMode(false), child));
    ASSERT_EQ(probe.builds, 1);
    EXPECT_EQ(probe.seen->background, Color(0xFFFFFFFF));
    EXPECT_EQ(probe.seen->iconColor, Color(0xFF000000));

    struct Step {
        MyTheme next;
        bool rebuilds;
    };
    MyTheme recolouredDark = MyTheme::dark();
    recolouredDark.accent = Color(0xFF123456);
    for (auto const& step :
        {Step {MyTheme::dark(), true}, Step {recolouredDark, false}, Step {MyTheme::light(), true}}) {
        int const before = probe.builds;
        tester.pumpWidget(make<ThemeProvider>(step.next, child));
        EXPECT_EQ(probe.builds - before, step.rebuilds ? 1 : 0);
    }
    EXPECT_EQ(probe.seen->brightness, Brightness::light);
}

TEST(ThemeProvider, ReadingWithoutAProviderIsAnError)
{
    ThemeProbe probe;
    testing::WidgetTester tester(probe.widget());
    EXPECT_FALSE(probe.seen);
    EXPECT_EQ(probe.error, "Bad state: ThemeProvider.of() called with a context that has no ThemeProvider");
}

} // namespace
} // namespace inkvane
