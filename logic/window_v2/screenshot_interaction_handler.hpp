#pragma once

#include "engine/painting/geometry.hpp"
#include "engine/widgets/box_pointer_event.hpp"

#include <functional>

namespace inkvane {

class WindowV2State;

// Follows one overlay window's screenshot gesture: a press and a drag write the selection's corners (desktop points)
// into the shared state, which every overlay window paints; the release tells the window whether it was a click
// (corners less than kClickThreshold apart) or a drag, and whether a window was hovered. UI loop only.
class ScreenshotInteractionHandler {
public:
    static constexpr double kClickThreshold = 5.0;

    using LocalToGlobal = std::function<Offset(Offset local)>;
    using CaptureCallback = std::function<void(Offset start, Offset end, bool isClick, bool hasHoveredWindow)>;

    ScreenshotInteractionHandler(
        WindowV2State& state, LocalToGlobal localToGlobal, CaptureCallback onCapture, std::function<void()> onCancel);

    void onPointerDown(Offset localPosition);
    void onPointerMove(Offset localPosition);
    void onPointerUp(PointerUpEvent const& event);
    void onPointerCancel();

private:
    WindowV2State& m_state;
    LocalToGlobal m_localToGlobal;
    CaptureCallback m_onCapture;
    std::function<void()> m_onCancel;
};

} // namespace inkvane
