#include "app/app_delegate.hpp"

namespace inkvane {

void AppDelegate::applicationDidFinishLaunching()
{
    m_engine = std::make_unique<Engine>("project");
    // Unchecked: when the application library cannot run, the engine says why and the program stays without windows.
    m_engine->run();
}

} // namespace inkvane
