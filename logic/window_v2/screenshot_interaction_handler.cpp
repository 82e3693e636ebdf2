#include "logic/window_v2/screenshot_interaction_handler.hpp"

#include "engine/foundation/print.hpp"
#include "engine/foundation/text_form.hpp"
#include "logic/window_v2/services/window_v2_state.hpp"

namespace inkvane {

ScreenshotInteractionHandler::ScreenshotInteractionHandler(
    WindowV2State& state, LocalToGlobal localToGlobal, CaptureCallback onCapture, std::function<void()> onCancel)
    : m_state(state)
    , m_localToGlobal(std::move(localToGlobal))
    , m_onCapture(std::move(onCapture))
    , m_onCancel(std::move(onCancel))
{
}

void ScreenshotInteractionHandler::onPointerDown(Offset localPosition)
{
    Offset const global = m_localToGlobal(localPosition);
    m_state.selectionStart = global;
    m_state.selectionEnd = global;
    m_state.notifyScreenshotChanged();
    printLine("[ScreenshotHandler] Selection started at " + global.toString());
}

void ScreenshotInteractionHandler::onPointerMove(Offset localPosition)
{
    if (!m_state.selectionStart)
        return;
    m_state.selectionEnd = m_localToGlobal(localPosition);
    m_state.notifyScreenshotChanged();
}

void ScreenshotInteractionHandler::onPointerUp(PointerUpEvent const&)
{
    if (!m_state.selectionStart || !m_state.selectionEnd)
        return;
    Offset const start = *m_state.selectionStart;
    Offset const end = *m_state.selectionEnd;
    double const distance = (end - start).distance();
    bool const isClick = distance < kClickThreshold;
    bool const hasHoveredWindow = m_state.hoveredWindowRect && m_state.hoveredWindowTitle;
    printLine("[ScreenshotHandler] Selection completed - distance: " + fixedText(distance, 1)
        + "px, isClick: " + boolText(isClick) + ", hoveredWindow: " + boolText(hasHoveredWindow));
    m_onCapture(start, end, isClick, hasHoveredWindow);
}

void ScreenshotInteractionHandler::onPointerCancel()
{
    printLine("[ScreenshotHandler] Selection cancelled");
    m_onCancel();
}

} // namespace inkvane
