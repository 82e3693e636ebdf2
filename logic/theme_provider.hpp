#pragma once

#include "engine/widgets/framework.hpp"
#include "logic/theme.hpp"

namespace inkvane {

// Hands one MyTheme down to the system's own windows. Dependents are rebuilt only when the brightness changes.
class ThemeProvider final : public InheritedWidget {
public:
    ThemeProvider(MyTheme theme, WidgetRef child, KeyRef key = {})
        : InheritedWidget(std::move(child), std::move(key))
        , m_theme(theme)
    {
    }

    MyTheme const& theme() const { return m_theme; }
    bool updateShouldNotify(InheritedWidget const& oldWidget) const override;

    // The nearest provider's theme; the caller becomes a dependent. Throws StateError where there is no provider.
    static MyTheme const& of(BuildContext& context);

private:
    MyTheme m_theme;
};

} // namespace inkvane
