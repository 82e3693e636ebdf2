#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace inkvane::testing {

// Asks a child process to end (SIGTERM) and reaps it; one that still runs after `grace` is killed.
void endProcess(pid_t pid, std::chrono::milliseconds grace = std::chrono::seconds(5));

// A program of the bundle run as a user runs it: HOME in a private folder, DISPLAY as the test set it, standard output
// and standard error read together, line by line. The destructor ends a program that still runs.
class AppProcess {
public:
    using Milliseconds = std::chrono::milliseconds;

    AppProcess(std::filesystem::path const& program, std::filesystem::path const& home);
    ~AppProcess();
    AppProcess(AppProcess const&) = delete;
    AppProcess& operator=(AppProcess const&) = delete;

    // Reads output until a line from index `from` on contains text; the deadline only bounds a failure.
    bool waitForLine(std::string const& text, std::size_t from = 0, Milliseconds timeout = std::chrono::seconds(30));
    // Reads output until at least count lines contain text.
    bool waitForCount(std::string const& text, std::size_t count, Milliseconds timeout = std::chrono::seconds(30));
    // Waits until the program has ended and returns its exit status (128 + the signal when a signal ended it), or
    // nothing when it still runs at the deadline. The output it wrote before it ended is read.
    std::optional<int> waitForExit(Milliseconds timeout);

    std::size_t lineCount() const { return m_lines.size(); }
    // How many lines from index `from` on contain text.
    std::size_t countLines(std::string const& text, std::size_t from = 0) const;
    std::string output() const;
    pid_t pid() const { return m_pid; }

private:
    bool readSome(int timeoutMs);

    pid_t m_pid = -1;
    int m_out = -1;
    std::optional<int> m_status;
    std::string m_partial;
    std::vector<std::string> m_lines;
};

} // namespace inkvane::testing
