#pragma once

#include "engine/runtime/engine.hpp"
#include "engine/runtime/engine_app_delegate.hpp"

#include <memory>

namespace inkvane {

// Starts one engine named "project" once the application has finished launching; the engine runs the application
// library's entry point. The host creates no window and registers nothing else.
class AppDelegate final : public EngineAppDelegate {
public:
    bool applicationSupportsSecureRestorableState() override { return true; }
    void applicationDidFinishLaunching() override;

    Engine* engine() const { return m_engine.get(); }

private:
    std::unique_ptr<Engine> m_engine;
};

} // namespace inkvane
