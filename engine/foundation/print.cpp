#include "engine/foundation/print.hpp"

#include "platform/dispatch/run_loop.hpp"

#include <cstdio>
#include <mutex>

namespace inkvane {

namespace {

std::mutex& printMutex()
{
    static std::mutex& mutex = *new std::mutex;
    return mutex;
}

void flushLines()
{
    std::lock_guard lock(printMutex());
    std::fflush(stdout);
}

} // namespace

void printLine(std::string_view line)
{
    std::lock_guard lock(printMutex());
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    if (!dispatch::isMainThread()) {
        std::fflush(stdout);
        return;
    }
    // The main thread's lines go out once a turn, before the loop waits: a pen move prints several, and a write each
    // cost a tenth of the move. The exits (exitProcess, a lost X connection) flush standard output first.
    static bool const hooked = (dispatch::addPollSource({-1, {}, {}, flushLines}), true);
    (void)hooked;
}

} // namespace inkvane
