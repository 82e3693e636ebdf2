// The one place that picks what shows the window model: the X server when the process has a display, else the
// headless window system and the model's own list of screens. Everything below chooses nothing; it is handed one or
// the other through the seams it declares.

#include "platform/appkit/headless.hpp"
#include "platform/appkit/window_system.hpp"
#include "platform/display/display_server.hpp"
#include "platform/x11/display.hpp"
#include "platform/x11/session.hpp"
#include "platform/x11/window_system.hpp"

namespace inkvane {

appkit::WindowSystem& appkit::WindowSystem::current()
{
    static WindowSystem& chosen = x11::hasDisplay() ? x11::windowSystem() : headless::windowSystem();
    return chosen;
}

display::DisplayServer* display::DisplayServer::current()
{
    return x11::hasDisplay() ? &x11::displayServer() : nullptr;
}

} // namespace inkvane
