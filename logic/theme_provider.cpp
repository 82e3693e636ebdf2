#include "logic/theme_provider.hpp"

#include "engine/foundation/errors.hpp"

namespace inkvane {

bool ThemeProvider::updateShouldNotify(const InheritedWidget& oldWidget) const
{
    return themeUpdateShouldNotify(static_cast<const ThemeProvider&>(oldWidget).m_theme, m_theme);
}

const MyTheme& ThemeProvider::of(BuildContext& context)
{
    const auto* provider = context.dependOnInheritedWidgetOfExactType<ThemeProvider>();
    if (!provider)
        throw StateError("ThemeProvider.of() called with a context that has no ThemeProvider");
    return provider->theme();
}

} // namespace inkvane
