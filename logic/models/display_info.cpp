#include "logic/models/display_info.hpp"

#include "engine/foundation/text_form.hpp"

namespace inkvane {

std::string DisplayInfo::toString() const
{
    return "DisplayInfo(id: 0x" + hexText(id) + ", bounds: " + bounds.toString() + ", workArea: " + workArea.toString()
        + ", dpi: " + doubleText(dpiX) + "x" + doubleText(dpiY) + ", isPrimary: " + boolText(isPrimary)
        + ", deviceName: " + deviceName + ")";
}

} // namespace inkvane
