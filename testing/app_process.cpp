#include "testing/app_process.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace inkvane::testing {

namespace {

using Clock = std::chrono::steady_clock;

int millisecondsLeft(Clock::time_point deadline)
{
    auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

void endProcess(pid_t pid, std::chrono::milliseconds grace)
{
    // A descriptor of the process turns readable when it ends: the wait returns then, not at a polling step.
    int const ended = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    kill(pid, SIGTERM);
    auto const deadline = Clock::now() + grace;
    int status = 0;
    for (;;) {
        pid_t const done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            break;
        int const left = millisecondsLeft(deadline);
        if (left <= 0) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
            break;
        }
        pollfd watch {ended, POLLIN, 0};
        poll(&watch, ended >= 0 ? 1 : 0, ended >= 0 ? left : std::min(left, 10));
    }
    if (ended >= 0)
        close(ended);
}

AppProcess::AppProcess(std::filesystem::path const& program, std::filesystem::path const& home)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return;
    m_pid = fork();
    if (m_pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO);
        setenv("HOME", home.c_str(), 1);
        execl(program.c_str(), program.filename().c_str(), nullptr);
        _exit(127);
    }
    close(out[1]);
    m_out = out[0];
}

AppProcess::~AppProcess()
{
    if (m_pid > 0 && !m_status)
        endProcess(m_pid);
    if (m_out >= 0)
        close(m_out);
}

bool AppProcess::waitForLine(std::string const& text, std::size_t from, Milliseconds timeout)
{
    auto const deadline = Clock::now() + timeout;
    while (true) {
        for (std::size_t i = from; i < m_lines.size(); ++i)
            if (m_lines[i].find(text) != std::string::npos)
                return true;
        from = std::max(from, m_lines.size());
        int const left = millisecondsLeft(deadline);
        if (left <= 0 || !readSome(left))
            return false;
    }
}

bool AppProcess::waitForCount(std::string const& text, std::size_t count, Milliseconds timeout)
{
    auto const deadline = Clock::now() + timeout;
    while (countLines(text) < count) {
        int const left = millisecondsLeft(deadline);
        if (left <= 0 || !readSome(left))
            return false;
    }
    return true;
}

std::optional<int> AppProcess::waitForExit(Milliseconds timeout)
{
    auto const deadline = Clock::now() + timeout;
    // The pipe closes when the program (and every child that inherited it) has ended.
    while (readSome(millisecondsLeft(deadline))) {}
    while (!m_status && m_pid > 0) {
        int status = 0;
        pid_t const done = waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        int const left = millisecondsLeft(deadline);
        if (left <= 0)
            break;
        poll(nullptr, 0, std::min(left, 10));
    }
    return m_status;
}

std::size_t AppProcess::countLines(std::string const& text, std::size_t from) const
{
    std::size_t count = 0;
    for (std::size_t i = from; i < m_lines.size(); ++i)
        count += m_lines[i].find(text) != std::string::npos;
    return count;
}

std::string AppProcess::output() const
{
    std::string all;
    for (auto const& line : m_lines)
        all += line + "\n";
    return all + m_partial;
}

// False at the deadline and at the end of the output.
bool AppProcess::readSome(int timeoutMs)
{
    if (m_out < 0)
        return false;
    pollfd p {m_out, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0)
        return false;
    char buffer[4096];
    ssize_t const n = read(m_out, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] == '\n')
            m_lines.push_back(std::exchange(m_partial, {}));
        else
            m_partial += buffer[i];
    }
    return true;
}

} // namespace inkvane::testing
