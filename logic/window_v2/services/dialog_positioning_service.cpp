#include "logic/window_v2/services/dialog_positioning_service.hpp"

#include "engine/foundation/event_loop.hpp"
#include "engine/foundation/print.hpp"
#include "engine/foundation/text_form.hpp"
#include "logic/services/dialog_position_service.hpp"
#include "logic/window_v2/services/window_manager.hpp"

#include <cmath>

namespace inkvane {

namespace {

std::string indexText(std::optional<int> index)
{
    return nullableText(index, [](int i) { return std::to_string(i); });
}

} // namespace

DialogPositioningService& DialogPositioningService::instance()
{
    static DialogPositioningService service;
    return service;
}

std::optional<Offset> DialogPositioningService::getToolButtonOffset(Tools tool) const
{
    auto it = m_toolButtonOffsets.find(tool);
    return it == m_toolButtonOffsets.end() ? std::nullopt : std::optional(it->second);
}

std::optional<Size> DialogPositioningService::getDialogSize(Tools tool) const
{
    auto it = m_dialogSizes.find(tool);
    return it == m_dialogSizes.end() ? std::nullopt : std::optional(it->second);
}

Rect DialogPositioningService::convertFrameToTopLeft(Casement::Frame const& frame, CasementDisplayInfo const& display)
{
    auto const [x, y, w, h] = frame;
    double const left = x - display.x;
    double const top = (display.y + display.height) - (y + h);
    return Rect::fromLTWH(left, top, w, h);
}

Offset DialogPositioningService::convertPositionToNative(Offset position, Size size, CasementDisplayInfo const& display)
{
    return {position.dx + display.x, (display.y + display.height) - position.dy - size.height};
}

Offset DialogPositioningService::calculateDialogPositionForToolbar(
    Tools tool, Rect toolbarRect, std::optional<Size> dialogSize)
{
    Size const size = dialogSize.value_or(getDialogSize(tool).value_or(kDefaultDialogSize));
    if (auto const offset = getToolButtonOffset(tool)) {
        Rect const button = Rect::fromLTWH(
            toolbarRect.left + offset->dx, toolbarRect.top + offset->dy, kToolButtonSize, kToolButtonSize);
        auto& casement = Casement::instance();
        std::optional<CasementDisplayInfo> display;
        if (m_currentDisplayIndex)
            display = casement.getDisplayInfo(*m_currentDisplayIndex);
        if (!display)
            display = casement.getDisplayInfo(casement.getWindowDisplay(kToolbarWindowNumber));
        if (display)
            return DialogPositionService::instance()
                .calculateDialogPosition(
                    button, size, m_isToolbarVertical, {display->width, display->height}, toolbarRect)
                .position;
    }
    if (m_isToolbarVertical)
        return {
            toolbarRect.right + kGap, toolbarRect.top + (toolbarRect.bottom - toolbarRect.top) / 2 - size.height / 2};
    return {toolbarRect.left + (toolbarRect.right - toolbarRect.left) / 2 - size.width / 2, toolbarRect.bottom + kGap};
}

std::optional<int> DialogPositioningService::getDisplayForPoint(Offset p)
{
    auto& casement = Casement::instance();
    int const count = casement.getDisplayCount();
    for (int i = 0; i < count; ++i) {
        auto const d = casement.getDisplayInfo(i);
        if (d && d->x <= p.dx && p.dx < d->x + d->width && d->y <= p.dy && p.dy < d->y + d->height)
            return i;
    }
    return std::nullopt;
}

void DialogPositioningService::repositionDialogOnToolbarMove(std::int64_t n, Tools tool)
{
    auto& casement = Casement::instance();
    auto const frame = casement.getFrame(kToolbarWindowNumber);
    if (!frame)
        return;
    auto const [fx, fy, fw, fh] = *frame;
    std::optional<int> const index = getDisplayForPoint({fx + fw / 2, fy + fh / 2});
    if (index != m_currentDisplayIndex) {
        std::optional<int> const previous = std::exchange(m_currentDisplayIndex, index);
        auto const info = casement.getDisplayInfo(index.value_or(0));
        printLine("[DialogPositioning] Toolbar crossed display boundary (display " + indexText(previous) + " -> "
            + indexText(index)
            + ", scale: " + nullableText(info, [](CasementDisplayInfo const& d) { return doubleText(d.scale); }) + ")");
    }
    auto const display = casement.getDisplayInfo(
        m_currentDisplayIndex ? *m_currentDisplayIndex : casement.getWindowDisplay(kToolbarWindowNumber));
    if (!display) {
        printLine("[DialogPositioning] Could not get display info for repositioning");
        return;
    }
    Rect const toolbarRect = convertFrameToTopLeft(*frame, *display);
    Size const size = getDialogSize(tool).value_or(kDefaultDialogSize);
    Offset const position = calculateDialogPositionForToolbar(tool, toolbarRect);
    Offset const native = convertPositionToNative(position, size, *display);
    // Where the dialog fits on no side of the toolbar, it still stays on the display, as its own fit keeps it.
    startDialogFollowAnimation(n,
        {keepInsideDisplay(native.dx, size.width, display->x, display->width),
            keepInsideDisplay(native.dy, size.height, display->y, display->height)});
}

void DialogPositioningService::setupDialogAnimation(FrameTickerProvider& provider)
{
    m_ticker.reset();
    m_targetPosition = m_currentPosition = m_velocity = Offset::zero();
    m_ticker = provider.createTicker([this](std::chrono::microseconds) { tick(); });
}

void DialogPositioningService::startDialogFollowAnimation(std::int64_t n, Offset nativeTarget)
{
    std::optional<std::int64_t> const previous = std::exchange(m_animatingWindowNumber, n);
    if (!previous) {
        if (auto const frame = Casement::instance().getFrame(n)) {
            m_currentPosition = {(*frame)[0], (*frame)[1]};
            m_velocity = Offset::zero();
        }
    }
    m_targetPosition = nativeTarget;
    if (m_ticker && !m_ticker->isActive())
        m_ticker->start();
}

void DialogPositioningService::tick()
{
    if (!m_animatingWindowNumber)
        return;
    Offset const d = m_targetPosition - m_currentPosition;
    if (d.distance() < kSnapDistance) {
        m_currentPosition = m_targetPosition;
        m_velocity = Offset::zero();
    } else {
        Offset const acceleration = d * kStiffness - m_velocity * kDamping;
        m_velocity = m_velocity + acceleration * kTimeStep;
        m_currentPosition = m_currentPosition + m_velocity * kTimeStep;
    }
    // std::round rounds halves away from zero.
    double const x = std::round(m_currentPosition.dx);
    double const y = std::round(m_currentPosition.dy);
    scheduleMicrotask([this, x, y] {
        if (m_animatingWindowNumber)
            Casement::instance().setPosition(*m_animatingWindowNumber, x, y);
    });
}

void DialogPositioningService::stopDialogAnimation()
{
    if (m_ticker)
        m_ticker->stop();
    m_animatingWindowNumber.reset();
}

void DialogPositioningService::cleanupDialogAnimation()
{
    m_ticker.reset();
    m_animatingWindowNumber.reset();
}

} // namespace inkvane
