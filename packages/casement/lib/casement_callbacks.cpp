// The half of the Casement facade that native code drives: loading, initialisation, held shows, window events and
// the global mouse callback. Casement calls back on the main thread from inside its own calls; each callback only
// copies its arguments and posts, and the work runs on the UI loop once the native call has unwound.
#include "packages/casement/lib/casement.hpp"

#include "engine/foundation/errors.hpp"
#include "engine/foundation/event_loop.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>

namespace inkvane {

namespace {

constexpr std::size_t kMaxTitleBytes = 10'000;

std::string currentDirectory()
{
    std::error_code error;
    auto const path = std::filesystem::current_path(error);
    return error ? std::string() : path.string();
}

std::string loadFailureMessage(std::vector<std::string> const& failures)
{
    std::string message = "Could not load libCasement.so.\nAttempted paths:";
    for (auto const& failure : failures)
        message += "\n  " + failure;
    message += "\nCurrent working directory: " + currentDirectory();
    message += "\n\nSolutions:"
               "\n1. Build the native library first: cmake --build build --target Casement"
               "\n2. For release builds, make sure libCasement.so is embedded in the bundle's Frameworks folder"
               "\n3. Clean the build folder and rebuild the application";
    return message;
}

} // namespace

DynamicLibrary Casement::loadLibrary()
{
    auto search = searchLibrary(kCasementLibraryPaths);
    if (!search.library)
        throw StateError(loadFailureMessage(search.failures));
    return *search.library;
}

void Casement::init(BindingsAdjustment adjust)
{
    if (m_initialized)
        return;
    m_library = loadLibrary();
    m_bindings = std::make_unique<CasementBindings>(*m_library);
    if (adjust)
        adjust(*m_bindings);

    // The listeners live as long as the process: closing one on a retried set-up would drop the shows it has
    // posted, and Casement would hold those windows for good. A show is counted as held from Casement's call on.
    if (!m_showListener)
        m_showListener = NativeCallable<void(std::int64_t, void*)>::capturing([](std::int64_t windowNumber, void*) {
            instance().m_heldShows.push_back(windowNumber);
            return Task([windowNumber] { instance().handleWindowShow(windowNumber); });
        });
    m_bindings->casement_set_callback(m_showListener->nativeFunction());

    // The title is Casement's and freed as soon as the call returns, so its bytes are copied inside the call.
    if (!m_eventListener)
        m_eventListener = std::remove_reference_t<decltype(*m_eventListener)>::capturing(
            [](std::int32_t type, std::int64_t number, char const* title, double x, double y, double width,
                double height, void*) -> Task {
                std::optional<std::string> bytes;
                if (title)
                    bytes.emplace(title, strnlen(title, kMaxTitleBytes));
                return [=] { instance().handleWindowEvent(type, number, bytes, x, y, width, height); };
            });
    m_bindings->casement_set_event_callback(m_eventListener->nativeFunction(), nullptr);

    callExpectingSuccess(m_bindings->casement_init);
    m_initialized = true;
    // Shows held while the set-up failed waited for it: they are styled and answered now, in their order.
    for (std::int64_t windowNumber : std::vector<std::int64_t>(m_heldShows))
        handleWindowShow(windowNumber);
}

void Casement::handleWindowShow(std::int64_t windowNumber)
{
    auto const held = std::find(m_heldShows.begin(), m_heldShows.end(), windowNumber);
    // Already answered (a replay), or kept for the set-up that has not succeeded yet.
    if (held == m_heldShows.end() || !m_initialized)
        return;
    m_heldShows.erase(held);
    try {
        WindowEvent event {WindowEventType::created, windowNumber, getTitle(windowNumber)};
        if (onWindowCreated)
            onWindowCreated(event);
    } catch (...) {
        reportError("Casement callback error", std::current_exception());
    }
    // Casement names held shows by 32-bit numbers.
    m_bindings->casement_proceed(static_cast<std::int32_t>(windowNumber), 1);
    if (m_heldShows.empty())
        for (auto& waiter : std::exchange(m_showsAnsweredWaiters, {}))
            waiter.complete();
}

Future<void> Casement::showsAnswered()
{
    // Casement performs most requests on the main queue: a show asked for before this call has been announced by the
    // time a turn posted now runs.
    Completer<void> answered;
    postTask([answered]() mutable {
        auto& casement = instance();
        if (casement.m_heldShows.empty())
            answered.complete();
        else
            casement.m_showsAnsweredWaiters.push_back(answered);
    });
    return answered.future();
}

void Casement::handleWindowEvent(std::int32_t eventType, std::int64_t windowNumber,
    std::optional<std::string> const& title, double x, double y, double width, double height)
{
    std::string text = convertCStringToString(title ? title->c_str() : nullptr);
    if (eventType < 0 || eventType >= kWindowEventTypeCount)
        throw std::out_of_range(
            "RangeError (index): Invalid value: Not in inclusive range 0..9: " + std::to_string(eventType));
    WindowEvent const event {
        static_cast<WindowEventType>(eventType), windowNumber, std::move(text), x, y, width, height};
    WindowEventHandler* handler = nullptr;
    switch (event.type) {
    case WindowEventType::destroyed: handler = &onWindowDestroyed; break;
    case WindowEventType::moved: handler = &onWindowMoved; break;
    case WindowEventType::resized: handler = &onWindowResized; break;
    case WindowEventType::shown: handler = &onWindowShown; break;
    case WindowEventType::hidden: handler = &onWindowHidden; break;
    case WindowEventType::activated: handler = &onWindowActivated; break;
    case WindowEventType::deactivated: handler = &onWindowDeactivated; break;
    case WindowEventType::created:
    case WindowEventType::focused:
    case WindowEventType::blurred: break;
    }
    if (handler && *handler)
        (*handler)(event);
}

void Casement::setMouseCallback(MouseCallback callback)
{
    if (!isReady())
        return;
    if (!callback) {
        m_bindings->casement_set_mouse_callback(nullptr, nullptr);
        m_mouseListener.reset();
        return;
    }
    auto listener = std::remove_reference_t<decltype(*m_mouseListener)>::listener(
        [callback = std::move(callback)](std::int64_t window, std::int32_t type, double x, double y, double delta,
            void*) { callback(window, type, x, y, delta); });
    m_bindings->casement_set_mouse_callback(listener->nativeFunction(), nullptr);
    // Casement holds the new pointer now, so the old one can go.
    m_mouseListener = std::move(listener);
}

} // namespace inkvane
