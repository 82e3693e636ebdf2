#include "engine/painting/geometry.hpp"

#include "engine/foundation/text_form.hpp"

namespace inkvane {

std::string Offset::toString() const { return offsetText(dx, dy); }

std::string Size::toString() const { return sizeText(width, height); }

std::string Rect::toString() const { return rectText(left, top, right, bottom); }

} // namespace inkvane
