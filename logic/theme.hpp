#pragma once

#include "engine/painting/color.hpp"

namespace inkvane {

enum class Brightness { dark, light };

// One of the two fixed colour sets of the system's own windows (toolbar, tool-options dialogs and their panel).
// The overlay windows use none of them.
struct MyTheme {
    Color background;
    Color accent;
    Color mutedText;
    Color iconColor;
    Color highlight;
    Color selectedBackground;
    Color border;
    Brightness brightness;

    static constexpr MyTheme dark();
    static constexpr MyTheme light();
    // The set the shared state's dark-theme flag picks.
    static constexpr MyTheme forDarkMode(bool isDarkMode) { return isDarkMode ? dark() : light(); }

    friend constexpr bool operator==(MyTheme const&, MyTheme const&) = default;
};

constexpr MyTheme MyTheme::dark()
{
    return {Color(0xFF111111), Color(0xFF5E5CE6), Color(0xFF909191), Color(0xFFDFDFDF), Color(0xFF5E5CE6),
        Color(0x677270BE), Color(0xFF373232), Brightness::dark};
}

constexpr MyTheme MyTheme::light()
{
    return {Color(0xFFFFFFFF), Color(0xFF5250B1), Color(0xFF000000), Color(0xFF000000), Color(0xFF5E5CE6),
        Color(0x2C5250B1), Color(0xFF8B8B8B), Brightness::light};
}

// Whether widgets that read the theme are rebuilt when a provider's theme is replaced: only a change between dark
// and light counts, a change of colours alone does not.
constexpr bool themeUpdateShouldNotify(MyTheme const& previous, MyTheme const& next)
{
    return previous.brightness != next.brightness;
}

} // namespace inkvane
