#include "engine/painting/geometry.hpp"

#include "engine/foundation/text_form.hpp"

namespace inkvane {

std::string Offset::toString() const { return offsetText(dx, dy); }

std::string Size::toString() const { return sizeText(width, height); }

std::string Rect::toString() const { return rectText(left, top, right, bottom); }

std::string RRect::toString() const
{
    return "RRect.fromLTRBR(" + fixedText(rect.left, 1) + ", " + fixedText(rect.top, 1) + ", "
        + fixedText(rect.right, 1) + ", " + fixedText(rect.bottom, 1) + ", " + fixedText(radius, 1) + ")";
}

} // namespace inkvane
