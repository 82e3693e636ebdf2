#include "packages/glimpser/lib/capture_records.hpp"

#include "engine/foundation/text_form.hpp"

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

CaptureException::CaptureException(std::string message, std::optional<int> code)
    : std::runtime_error(textOf(message, code))
    , m_message(std::move(message))
    , m_code(code)
{
}

std::string CaptureException::toString() const { return what(); }

std::string WindowInfoData::toString() const
{
    return "WindowInfoData(hwnd: 0x" + hexText(hwnd) + ", title: \"" + title + "\", class: \"" + className +
        "\", bounds: (" + std::to_string(left) + ", " + std::to_string(top) + ", " + std::to_string(right) + ", " +
        std::to_string(bottom) + "))";
}

} // namespace inkvane
