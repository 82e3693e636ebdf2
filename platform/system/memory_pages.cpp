#include "platform/system/memory_pages.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace inkvane::system {

void mapPagesForWriting(void* begin, std::size_t size)
{
    constexpr std::uintptr_t kPiece = std::uintptr_t {2} << 20;
    auto const pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    auto const first = reinterpret_cast<std::uintptr_t>(begin);
    std::uintptr_t const from = (first + pageSize - 1) & ~(pageSize - 1), to = (first + size) & ~(pageSize - 1);
    if (to <= from)
        return;
    std::atomic<std::uintptr_t> next {from};
    auto const map = [&] {
        for (std::uintptr_t at; (at = next.fetch_add(kPiece)) < to;)
            madvise(reinterpret_cast<void*>(at), std::min(kPiece, to - at), MADV_POPULATE_WRITE);
    };
    std::size_t const cores = std::max(1u, std::thread::hardware_concurrency());
    auto const threads = static_cast<unsigned>(std::clamp<std::size_t>((to - from) / kPiece, 1, cores));
    std::vector<std::jthread> helpers;
    for (unsigned t = 1; t < threads; ++t)
        helpers.emplace_back(map);
    map();
}

} // namespace inkvane::system
