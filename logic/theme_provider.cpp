#include "logic/theme_provider.hpp"

#include "engine/foundation/errors.hpp"

namespace inkvane {

bool ThemeProvider::updateShouldNotify(InheritedWidget const& oldWidget) const
{
    return themeUpdateShouldNotify(static_cast<ThemeProvider const&>(oldWidget).m_theme, m_theme);
}

MyTheme const& ThemeProvider::of(BuildContext& context)
{
    auto const* provider = context.dependOnInheritedWidgetOfExactType<ThemeProvider>();
    if (!provider)
        throw StateError("ThemeProvider.of() called with a context that has no ThemeProvider");
    return provider->theme();
}

} // namespace inkvane
