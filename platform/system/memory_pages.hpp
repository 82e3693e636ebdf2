#pragma once

#include <cstddef>

namespace inkvane::system {

// Has the system map the whole pages inside [begin, begin + size) for writing, several threads at once, without
// writing to them. New memory otherwise takes a page fault at the first write to each page, one after the other (a
// 4K frame: 8,100 faults, 20 ms on one thread). Where the system cannot, the pages come at the first write as before.
void mapPagesForWriting(void* begin, std::size_t size);

} // namespace inkvane::system
