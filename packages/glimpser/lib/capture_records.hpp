#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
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
    // A copy of the pixels; empty when they are lent.
    std::vector<std::uint8_t> pixels {};
    int width = 0;
    int height = 0;
    int stride = 0;
    // Pixels the capture library lent instead of a copy (see platform/system/lent_memory.hpp): `lent` keeps them as
    // they are while it is held.
    std::shared_ptr<void const> lent {};
    std::uint8_t const* lentPixels = nullptr;
    std::size_t lentSize = 0;

    // The pixels, lent or copied.
    std::span<std::uint8_t const> bytes() const
    {
        return lent ? std::span<std::uint8_t const>(lentPixels, lentSize) : std::span<std::uint8_t const>(pixels);
    }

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
