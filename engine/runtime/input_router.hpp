#pragma once

#include "engine/runtime/key_event.hpp"
#include "engine/runtime/pointer_event.hpp"

#include "platform/appkit/event.hpp"

#include <cstdint>
#include <optional>

// Turns the platform's input events for engine windows into the engine's pointer and key events and delivers them to
// the views on the UI loop, each in a turn of its own (so a failing handler is reported and the next event still
// arrives). Main thread only.
namespace inkvane {

namespace detail {
void setKeyboardModifiers(unsigned modifiers);
}

class InputRouter {
public:
    static InputRouter& instance();

    // An event the platform sent to the window of view viewId.
    void handlePlatformEvent(std::int64_t viewId, appkit::Event const& event);
    // The view went away: a press it holds ends with a cancel that nobody receives.
    void forgetView(std::int64_t viewId);

    // The logical key of a key symbol (an X key symbol).
    static LogicalKey logicalKeyOf(std::uint32_t keySymbol);

private:
    InputRouter() = default;
    void handlePointer(std::int64_t viewId, appkit::Event const& event);
    void handleKey(std::int64_t viewId, appkit::Event const& event);
    // The position of a screen point (bottom-left points) in view viewId, top-left origin.
    static std::optional<Offset> positionIn(std::int64_t viewId, appkit::Point screenPoint);
    static void postExit(std::int64_t viewId);
    // Ends the press under way with a cancel to its view: its release went elsewhere (a window drag that the window
    // manager took over, for one).
    void cancelCapture(appkit::Point screenPoint);

    int m_buttons = 0;
    // The view that received the press under way: its moves and release go there.
    std::optional<std::int64_t> m_captured;
    // The captured view was left while its press was held: it hears of the exit after the release.
    bool m_exitPending = false;
};

} // namespace inkvane
