#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace inkvane::appkit {

// A window's pixels that its painter keeps drawing into in place, so that the window holds no copy of its own:
// premultiplied ARGB words, width words a row, top row first (as PixelImage). The memory is a shared memory file
// where the system has them, so that the X server can read the pixels straight from it (MIT-SHM); its pages are
// taken only as they are written, and given back when the pixels go.
class SharedPixels {
public:
    // Transparent pixels. Throws std::bad_alloc when the memory cannot be had, std::invalid_argument for a side not
    // above 0.
    static std::shared_ptr<SharedPixels> create(int width, int height);
    ~SharedPixels();
    SharedPixels(SharedPixels const&) = delete;
    SharedPixels& operator=(SharedPixels const&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    std::uint32_t* data() { return m_data; }
    std::uint32_t const* data() const { return m_data; }
    std::size_t byteSize() const { return m_bytes; }
    // The shared memory file holding the pixels; -1 when they are plain memory.
    int fd() const { return m_fd; }

private:
    SharedPixels() = default;

    int m_width = 0;
    int m_height = 0;
    std::size_t m_bytes = 0;
    std::uint32_t* m_data = nullptr;
    int m_fd = -1;
};

} // namespace inkvane::appkit
