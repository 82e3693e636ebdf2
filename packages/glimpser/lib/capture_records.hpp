#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The values the capture facade copies out of the capture library, which owns its own buffers only until its next
// call.
namespace inkvane {

class Image;

// A captured frame owned by the application: rows top to bottom, 4 bytes per pixel (blue, green, red, alpha,
// premultiplied), `stride` bytes per row.
struct CaptureResult {
    std::vector<std::uint8_t> pixels {};
    int width = 0;
    int height = 0;
    int stride = 0;

    // Decodes the pixels as BGRA rows of `stride` bytes. Throws std::invalid_argument when the sizes do not
    // describe the pixels held.
    std::shared_ptr<Image> toImage() const;
};

// The capture facade's error. `code` is set only by initialisation failures. what() is the text form.
class CaptureException : public std::runtime_error {
public:
    explicit CaptureException(std::string message, std::optional<int> code = std::nullopt);

    std::string const& message() const { return m_message; }
    std::optional<int> code() const { return m_code; }
    // "CaptureException: <message>", then " (code: <code>)" when a code is set.
    std::string toString() const;

private:
    std::string m_message {};
    std::optional<int> m_code {};
};

// One window of a window list.
struct WindowInfoData {
    std::int64_t hwnd = 0;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    std::string title {};
    // The owning application's name.
    std::string className {};

    std::string toString() const;
};

} // namespace inkvane
