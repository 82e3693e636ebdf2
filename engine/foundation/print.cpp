#include "engine/foundation/print.hpp"

#include <cstdio>
#include <mutex>

namespace inkvane {

void printLine(std::string_view line)
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace inkvane
