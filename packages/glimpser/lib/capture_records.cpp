#include "packages/glimpser/lib/capture_records.hpp"

#include "engine/foundation/text_form.hpp"
#include "engine/painting/image.hpp"

namespace inkvane {

namespace {

std::string textOf(std::string const& message, std::optional<int> code)
{
    std::string text = "CaptureException: " + message;
    if (code)
        text += " (code: " + std::to_string(*code) + ")";
    return text;
}

} // namespace

std::shared_ptr<Image> CaptureResult::toImage() const
{
    if (stride < 0)
        throw std::invalid_argument("negative stride");
    return Image::fromPixels(bytes(), width, height, PixelFormat::bgra8888, static_cast<std::size_t>(stride));
}

CaptureException::CaptureException(std::string message, std::optional<int> code)
    : std::runtime_error(textOf(message, code))
    , m_message(std::move(message))
    , m_code(code)
{
}

std::string CaptureException::toString() const { return what(); }

std::string WindowInfoData::toString() const
{
    return "WindowInfoData(hwnd: 0x" + hexText(hwnd) + ", title: \"" + title + "\", class: \"" + className
        + "\", bounds: (" + std::to_string(left) + ", " + std::to_string(top) + ", " + std::to_string(right) + ", "
        + std::to_string(bottom) + "))";
}

} // namespace inkvane
