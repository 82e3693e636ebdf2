#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace inkvane::testing {

// Memory whose last byte is the last byte of a page followed by one that cannot be read: a read past its end faults
// at once, whatever else the process has mapped (sanitizers do not see reads inside uninstrumented libraries).
inline std::shared_ptr<std::uint8_t> guardedMemory(std::size_t size)
{
    std::size_t const page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::size_t const length = (size + page - 1) / page * page + page;
    void* mapped = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    auto* bytes = static_cast<std::uint8_t*>(mapped);
    ::mprotect(bytes + length - page, page, PROT_NONE);
    return {bytes + length - page - size, [mapped, length](std::uint8_t*) { ::munmap(mapped, length); }};
}

// A BGRA image of width x height pixels, rows bytesPerRow apart (0: 4 x width), in guarded memory that ends right
// after its last pixel.
struct GuardedImage {
    std::shared_ptr<std::uint8_t> memory;
    std::size_t bytesPerRow = 0;
    std::size_t size = 0;

    GuardedImage(int width, int height, std::size_t rowBytes = 0)
        : bytesPerRow(rowBytes ? rowBytes : static_cast<std::size_t>(width) * 4)
        , size(bytesPerRow * static_cast<std::size_t>(height - 1) + static_cast<std::size_t>(width) * 4)
    {
        memory = guardedMemory(size);
    }
    std::uint8_t* data() const { return memory.get(); }
};

} // namespace inkvane::testing
