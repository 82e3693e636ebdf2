#include "casement.h"
#include "registry.hpp"
#include "show_interception.hpp"

#include "platform/appkit/application.hpp"
#include "platform/appkit/notification_center.hpp"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

using namespace casement;
namespace appkit = inkvane::appkit;
namespace notification = appkit::notification;

namespace {

// Written by casement_set_event_callback on any thread, read on the main thread.
std::atomic<CasementEventCallback> g_eventCallback {nullptr};

void report(CasementEventCallback callback, int32_t code, std::int64_t number, Window const& window)
{
    auto f = window.frame();
    double minX = f.width < 0 ? f.x + f.width : f.x;
    double minY = f.height < 0 ? f.y + f.height : f.y;
    // A fresh copy per report, freed as soon as the callback returns.
    char* title = strdup(window.title().c_str());
    if (!title)
        return;
    callback(code, number, title, minX, minY, f.width, f.height, reinterpret_cast<void*>(1));
    std::free(title);
}

void reportWindow(int32_t code, appkit::Notification const& n)
{
    if (!n.object || !n.object->isKindOf(Window::windowClass()))
        return;
    auto const& window = static_cast<Window const&>(*n.object);
    if (!isEngineWindow(window))
        return;
    CasementEventCallback callback = g_eventCallback.load();
    if (!callback)
        return;
    report(callback, code, getOrCreateSequentialNumber(window), window);
}

void reportApplication(int32_t code)
{
    auto window = appkit::Application::shared().mainWindow();
    if (!window || !isEngineWindow(*window))
        return;
    CasementEventCallback callback = g_eventCallback.load();
    if (!callback)
        return;
    report(callback, code, window->windowNumber(), *window);
}

} // namespace

void casement::registerObservers()
{
    // A repeated init replaces the observers of the one before: each notification is reported once, and a host that
    // initialises again and again does not pile them up.
    struct Registered {
        std::mutex mutex;
        std::vector<std::uint64_t> tokens;
    };
    static Registered& registered = *new Registered;
    std::lock_guard lock(registered.mutex);
    auto& tokens = registered.tokens;
    auto& center = appkit::NotificationCenter::defaultCenter();
    for (auto token : tokens)
        center.removeObserver(token);
    tokens.clear();
    struct {
        char const* name;
        int32_t code;
    } const windowEvents[]
        = {{notification::windowWillClose, 1}, {notification::windowDidMove, 2}, {notification::windowDidResize, 3},
            {notification::windowDidBecomeKey, 4}, {notification::windowDidResignKey, 5}};
    for (auto const& e : windowEvents) {
        tokens.push_back(center.addObserver(
            e.name, nullptr, [code = e.code](appkit::Notification const& n) { reportWindow(code, n); }));
    }
    tokens.push_back(center.addObserver(
        notification::applicationDidBecomeActive, nullptr, [](auto const&) { reportApplication(8); }));
    tokens.push_back(center.addObserver(
        notification::applicationDidResignActive, nullptr, [](auto const&) { reportApplication(9); }));
}

extern "C" {

CASEMENT_API void casement_set_event_callback(CasementEventCallback callback, void*)
{
    g_eventCallback.store(callback);
}

} // extern "C"
