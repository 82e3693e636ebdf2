#include "engine/foundation/print.hpp"

#include "platform/dispatch/run_loop.hpp"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>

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

// Before the loop waits: lines go out at once when half a gap has passed since the last write (input at 125 Hz or more
// then writes in the turn of every other event), else at the gap's end, which the loop wakes for.
void flushMainLines()
{
    MainLines& lines = mainLines();
    if (lines.pending && Clock::now() >= lines.lastWrite + kMainLineGap / 2)
        writeMainLines();
}

std::optional<Clock::time_point> mainLinesDue()
{
    MainLines const& lines = mainLines();
    if (!lines.pending)
        return std::nullopt;
    return lines.lastWrite + kMainLineGap;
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
    static bool const hooked = (dispatch::addPollSource({.flush = flushMainLines, .wakeBy = mainLinesDue}), true);
    (void)hooked;
    mainLines().pending = true;
}

} // namespace inkvane
