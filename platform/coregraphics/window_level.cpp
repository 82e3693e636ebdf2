#include "platform/coregraphics/window_level.hpp"

namespace inkvane::coregraphics {

WindowLevel windowLevelForKey(std::int32_t key)
{
    switch (static_cast<WindowLevelKey>(key)) {
    case WindowLevelKey::desktop: return -2147483623;
    case WindowLevelKey::normal: return 0;
    case WindowLevelKey::floating: return 3;
    case WindowLevelKey::dock: return 20;
    case WindowLevelKey::popUpMenu: return 101;
    case WindowLevelKey::maximum: return 2147483631;
    }
    return 0;
}

} // namespace inkvane::coregraphics
