#include "logic/services/dialog_position_service.hpp"

#include "engine/foundation/text_form.hpp"

#include <array>

namespace inkvane {

std::string toString(DialogAnchor anchor)
{
    static constexpr std::array<char const*, 4> kNames {"bottom", "top", "left", "right"};
    return enumText("DialogAnchor", kNames[static_cast<std::size_t>(anchor)]);
}

DialogPositionService& DialogPositionService::instance()
{
    static DialogPositionService service;
    return service;
}

DialogPosition DialogPositionService::calculateDialogPosition(
    Rect buttonRect, Size dialogSize, bool isToolbarVertical, Size screenSize, Rect toolbarRect) const
{
    using enum DialogAnchor;
    std::array<DialogAnchor, 4> const order
        = isToolbarVertical ? std::array {right, left, bottom, top} : std::array {bottom, top, right, left};
    for (DialogAnchor anchor : order) {
        Offset const position = calculatePositionForAnchor(anchor, buttonRect, dialogSize, toolbarRect);
        if (fitsOnScreen(position, dialogSize, screenSize))
            return {position};
    }
    return {calculatePositionForAnchor(order.front(), buttonRect, dialogSize, toolbarRect)};
}

Offset DialogPositionService::calculatePositionForAnchor(
    DialogAnchor anchor, Rect buttonRect, Size dialogSize, Rect toolbarRect) const
{
    double const cx = buttonRect.left + (buttonRect.right - buttonRect.left) / 2;
    double const cy = buttonRect.top + (buttonRect.bottom - buttonRect.top) / 2;
    double const w = dialogSize.width;
    double const h = dialogSize.height;
    switch (anchor) {
    case DialogAnchor::bottom: return {cx - w / 2, toolbarRect.bottom + kGap};
    case DialogAnchor::top: return {cx - w / 2, toolbarRect.top - h - kGap};
    case DialogAnchor::left: return {toolbarRect.left - w - kGap, cy - h / 2};
    case DialogAnchor::right: return {toolbarRect.right + kGap, cy - h / 2};
    }
    return {};
}

bool DialogPositionService::fitsOnScreen(Offset position, Size dialogSize, Size screenSize) const
{
    return position.dx >= kMargin && position.dy >= kMargin
        && position.dx + dialogSize.width <= screenSize.width - kMargin
        && position.dy + dialogSize.height <= screenSize.height - kMargin;
}

double keepInsideDisplay(double origin, double extent, double start, double length)
{
    double const margin = DialogPositionService::kMargin;
    if (origin + extent > start + length - margin)
        origin = start + length - extent - margin;
    if (origin < start + margin)
        origin = start + margin;
    return origin;
}

} // namespace inkvane
