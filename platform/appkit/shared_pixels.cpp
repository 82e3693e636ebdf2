#include "platform/appkit/shared_pixels.hpp"

#include <limits>
#include <new>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace inkvane::appkit {

std::shared_ptr<SharedPixels> SharedPixels::create(int width, int height)
{
    if (width <= 0 || height <= 0)
        throw std::invalid_argument("Pixels of a side not above 0");
    if (static_cast<std::size_t>(width)
        > std::numeric_limits<std::size_t>::max() / 4 / static_cast<std::size_t>(height))
        throw std::bad_alloc();
    std::shared_ptr<SharedPixels> pixels(new SharedPixels);
    pixels->m_width = width;
    pixels->m_height = height;
    pixels->m_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    void* map = MAP_FAILED;
    int const fd = memfd_create("inkvane-window", MFD_CLOEXEC);
    if (fd >= 0 && ftruncate(fd, static_cast<off_t>(pixels->m_bytes)) == 0)
        map = mmap(nullptr, pixels->m_bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map != MAP_FAILED) {
        pixels->m_fd = fd;
    } else {
        if (fd >= 0)
            close(fd);
        map = mmap(nullptr, pixels->m_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED)
            throw std::bad_alloc();
    }
    pixels->m_data = static_cast<std::uint32_t*>(map);
    return pixels;
}

SharedPixels::~SharedPixels()
{
    if (m_data)
        munmap(m_data, m_bytes);
    if (m_fd >= 0)
        close(m_fd);
}

} // namespace inkvane::appkit
