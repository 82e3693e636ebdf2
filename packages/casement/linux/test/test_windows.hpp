#pragma once

#include "casement.h"

#include "platform/appkit/application.hpp"
#include "platform/appkit/window.hpp"
#include "platform/dispatch/run_loop.hpp"

#include <any>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

// Test windows named like the engine's: a window of class "FlutterWindow" whose content view controller has class
// "FlutterViewController", answers "attached" and "viewIdentifier" by key and takes setBackgroundColor:.
namespace casement::testing {

namespace appkit = inkvane::appkit;
namespace runtime = inkvane::runtime;
using inkvane::PixelRect;

class EngineController : public appkit::ViewController {
public:
    static runtime::Class& controllerClass()
    {
        static runtime::Class& cls = []() -> runtime::Class& {
            auto& c = runtime::Class::define("FlutterViewController", &appkit::ViewController::viewControllerClass());
            c.addMethod("setBackgroundColor:", [](runtime::Object& self, runtime::Message const& m) {
                static_cast<EngineController&>(self).background = std::any_cast<appkit::Color>(m.argument);
            });
            return c;
        }();
        return cls;
    }

    EngineController()
        : ViewController(controllerClass())
    {
        setView(std::make_shared<appkit::View>());
    }

    std::optional<runtime::Value> valueForKey(std::string_view key) const override
    {
        if (key == "attached")
            return attached;
        if (key == "viewIdentifier")
            return viewIdentifier;
        return std::nullopt;
    }

    std::optional<runtime::Value> attached = runtime::Value(true);
    std::optional<runtime::Value> viewIdentifier = runtime::Value(std::int64_t {7});
    std::optional<appkit::Color> background;
};

inline runtime::Class& engineWindowClass()
{
    return runtime::Class::define("FlutterWindow", &appkit::Window::windowClass());
}

inline std::shared_ptr<appkit::Window> makeEngineWindow(appkit::Rect frame = {100, 100, 400, 300})
{
    auto window = appkit::Window::create(
        frame, appkit::style::titled | appkit::style::closable | appkit::style::resizable, engineWindowClass());
    window->setContentViewController(std::make_shared<EngineController>());
    return window;
}

inline EngineController& controllerOf(appkit::Window const& window)
{
    return static_cast<EngineController&>(*window.contentViewController());
}

// Runs casement_init once per process (a further call would only repeat the work).
inline void initOnce()
{
    static bool const done = (casement_init(), true);
    (void)done;
}

// Runs the main loop until every change queued so far has run.
inline void drainMainQueue()
{
    bool done = false;
    inkvane::dispatch::mainAsync([&] { done = true; });
    inkvane::dispatch::pumpUntil([&] { return done; });
}

using inkvane::dispatch::pumpUntil;

// Closes every window the test left open, so one test's windows never reach the next.
inline void closeAllWindows()
{
    for (auto const& w : appkit::Application::shared().windows())
        w->close();
    drainMainQueue();
}

} // namespace casement::testing
