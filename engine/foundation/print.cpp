#include "engine/foundation/print.hpp"

#include "platform/dispatch/run_loop.hpp"

#include <chrono>
#include <cstdio>
#include <mutex>

namespace inkvane {

namespace {

using Clock = std::chrono::steady_clock;

std::mutex& printMutex()
{
    static std::mutex& mutex = *new std::mutex;
    return mutex;
}

// The main thread's lines, written at most once a gap. Only the main thread touches this.
struct MainLines {
    bool pending = false;
    bool timerSet = false;
    Clock::time_point lastWrite;
};

MainLines& mainLines()
{
    static MainLines& lines = *new MainLines;
    return lines;
}

void writeMainLines()
{
    MainLines& lines = mainLines();
    {
        std::lock_guard lock(printMutex());
        std::fflush(stdout);
    }
    lines.pending = false;
    lines.lastWrite = Clock::now();
}

// Before the loop waits: lines out at once after a quiet gap, else when the gap since the last write is over.
void flushMainLines()
{
    MainLines& lines = mainLines();
    if (!lines.pending || lines.timerSet)
        return;
    auto const due = lines.lastWrite + kMainLineGap;
    auto const now = Clock::now();
    if (now >= due) {
        writeMainLines();
        return;
    }
    lines.timerSet = true;
    dispatch::mainAfter(due - now, [] {
        mainLines().timerSet = false;
        if (mainLines().pending)
            writeMainLines();
    });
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
    // A pen move prints several lines; a write each cost a tenth of the move, and the write wakes the reader, which
    // costs as much again. The exits (exitProcess, a lost X connection) flush standard output first.
    static bool const hooked = (dispatch::addPollSource({-1, {}, {}, flushMainLines}), true);
    (void)hooked;
    mainLines().pending = true;
}

} // namespace inkvane
