#include "platform/system/memory_pages.hpp"

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

using inkvane::system::mapPagesForWriting;

TEST(MemoryPages, OnlyTheWholePagesInsideAreMappedAndNothingIsWritten)
{
    std::size_t const page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::size_t const pages = 2048; // 8 MiB with 4 KiB pages: several pieces, several threads
    auto* memory = static_cast<std::uint8_t*>(
        mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(memory, MAP_FAILED);
    // Page by page, also where the system would otherwise hand out large pages.
    madvise(memory, pages * page, MADV_NOHUGEPAGE);
    auto const resident = [&] {
        std::vector<unsigned char> in(pages);
        mincore(memory, pages * page, in.data());
        return in;
    };
    ASSERT_EQ(resident()[1], 0) << "new memory has no pages yet";

    // From inside the first page to inside the last: those two pages are not wholly inside.
    mapPagesForWriting(memory + 100, (pages - 1) * page);
    auto const in = resident();
    EXPECT_FALSE(in.front() & 1) << "the page the range starts inside";
    EXPECT_FALSE(in.back() & 1) << "the page the range ends inside";
    std::size_t mapped = 0;
    for (std::size_t p = 1; p + 1 < pages; ++p)
        mapped += in[p] & 1;
    EXPECT_EQ(mapped, pages - 2);
    bool zero = true;
    for (std::size_t i = page; i < (pages - 1) * page && zero; ++i)
        zero = memory[i] == 0;
    EXPECT_TRUE(zero);

    mapPagesForWriting(memory + 10, 20); // inside one page: nothing to map
    munmap(memory, pages * page);
}
