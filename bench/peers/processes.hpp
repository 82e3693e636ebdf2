#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <vector>

// The programs under measurement, seen from outside: started and stopped by us, measured through /proc.
namespace peers {

using Clock = std::chrono::steady_clock;

struct ThreadStats {
    pid_t tid = 0;
    std::uint64_t switches = 0; // voluntary and involuntary: each one ends a stretch on the CPU
    std::uint64_t cpuNs = 0;
};

// CPU time of every thread of pid so far, in nanoseconds (scheduler accounting, not clock ticks).
std::uint64_t cpuNs(pid_t pid);
std::vector<ThreadStats> threadStats(pid_t pid);
// Resident set size and its peak since the last resetPeakRss, in KiB.
long rssKb(pid_t pid);
long peakRssKb(pid_t pid);
void resetPeakRss(pid_t pid);
// A child of this process with that command name (the X server of the bench), or -1.
pid_t childNamed(std::string_view comm);

// A program we run for the whole of a measurement. With captured output, its standard output and error are read
// into lines by a thread of ours, so that the program never waits on a full pipe.
class Process {
public:
    enum class Output { discard, capture };
    Process(std::vector<std::string> const& argv, std::vector<std::string> const& environment, Output output);
    ~Process();
    Process(Process const&) = delete;
    Process& operator=(Process const&) = delete;

    pid_t pid() const { return m_pid; }
    bool started() const { return m_pid > 0; }
    Clock::time_point startTime() const { return m_start; }
    // Waits for a line from index from on that contains text.
    bool waitForLine(std::string_view text, std::size_t from, std::chrono::milliseconds timeout);
    std::size_t lineCount() const;
    std::string lastLines(std::size_t count) const;
    // SIGTERM, then SIGKILL when it does not end within a few seconds.
    void stop();

private:
    void readOutput(int fd);

    pid_t m_pid = -1;
    Clock::time_point m_start;
    std::thread m_reader;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// Waits until pid has used less than share of one core over a 200 ms stretch (at most timeout).
bool waitQuiet(pid_t pid, double share = 0.02, std::chrono::milliseconds timeout = std::chrono::seconds(30));

// One whole run of a program to its end: wall time from start to exit, and its peak resident size.
struct WholeRun {
    double seconds = 0;
    long peakRssKb = 0;
    int status = -1;
};
WholeRun runToEnd(std::vector<std::string> const& argv);

void sleepFor(std::chrono::microseconds duration);
void sleepUntil(Clock::time_point when);

} // namespace peers
