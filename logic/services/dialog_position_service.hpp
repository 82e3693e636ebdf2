#pragma once

#include "engine/painting/geometry.hpp"

#include <string>

namespace inkvane {

// The side of the toolbar a dialog is placed on.
enum class DialogAnchor { bottom, top, left, right };

// "DialogAnchor.bottom"
std::string toString(DialogAnchor anchor);

struct DialogPosition {
    // The dialog's top-left corner, relative to the display's top-left corner.
    Offset position;
};

// Where a tool-options dialog goes beside its tool's button: on the first side of the toolbar where it fits inside
// the display's margin, else on the preferred side. All rectangles are relative to one display, y downwards.
class DialogPositionService {
public:
    static constexpr double kGap = 16; // between the toolbar's edge and the dialog
    static constexpr double kMargin = 16; // kept free inside the display

    static DialogPositionService& instance();

    DialogPosition calculateDialogPosition(
        Rect buttonRect, Size dialogSize, bool isToolbarVertical, Size screenSize, Rect toolbarRect) const;
    // Centred on the button along the toolbar, kGap off the toolbar's edge on the anchor's side.
    Offset calculatePositionForAnchor(DialogAnchor anchor, Rect buttonRect, Size dialogSize, Rect toolbarRect) const;
    // Inside the display less its margin; false for NaN positions.
    bool fitsOnScreen(Offset position, Size dialogSize, Size screenSize) const;
};

// The origin along one axis that keeps a window of `extent` kMargin inside [start, start + length); the low edge
// wins when it does not fit.
double keepInsideDisplay(double origin, double extent, double start, double length);

} // namespace inkvane
