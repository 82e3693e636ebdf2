#include "bench/peers/processes.hpp"

#include "testing/app_process.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace peers {

namespace {

std::string readFile(std::string const& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

long statusField(std::string const& status, std::string_view name)
{
    std::size_t const at = status.find(std::string(name) + ":");
    return at == std::string::npos ? 0 : std::strtol(status.c_str() + at + name.size() + 1, nullptr, 10);
}

std::vector<pid_t> tasks(pid_t pid)
{
    std::vector<pid_t> result;
    std::string const dir = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                result.push_back(static_cast<pid_t>(std::atoi(e->d_name)));
        closedir(d);
    }
    return result;
}

pid_t spawn(std::vector<std::string> const& argv, std::vector<std::string> const& environment, int outFd)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view const entry(*e);
        bool replaced = false;
        for (auto const& own : environment)
            replaced = replaced || entry.substr(0, entry.find('=') + 1) == own.substr(0, own.find('=') + 1);
        if (!replaced)
            env.emplace_back(entry);
    }
    env.insert(env.end(), environment.begin(), environment.end());
    pid_t const pid = fork();
    if (pid != 0)
        return pid;
    int const null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(outFd >= 0 ? outFd : null, STDOUT_FILENO);
    dup2(outFd >= 0 ? outFd : null, STDERR_FILENO);
    std::vector<char*> args, envp;
    for (auto const& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
}

} // namespace

std::uint64_t cpuNs(pid_t pid)
{
    std::uint64_t total = 0;
    for (auto const& t : threadStats(pid))
        total += t.cpuNs;
    return total;
}

std::vector<ThreadStats> threadStats(pid_t pid)
{
    std::vector<ThreadStats> result;
    for (pid_t tid : tasks(pid)) {
        std::string const base = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid);
        ThreadStats t;
        t.tid = tid;
        t.cpuNs = std::strtoull(readFile(base + "/schedstat").c_str(), nullptr, 10);
        std::string const status = readFile(base + "/status");
        t.switches = static_cast<std::uint64_t>(
            statusField(status, "voluntary_ctxt_switches") + statusField(status, "nonvoluntary_ctxt_switches"));
        result.push_back(t);
    }
    return result;
}

long rssKb(pid_t pid) { return statusField(readFile("/proc/" + std::to_string(pid) + "/status"), "VmRSS"); }

long peakRssKb(pid_t pid) { return statusField(readFile("/proc/" + std::to_string(pid) + "/status"), "VmHWM"); }

void resetPeakRss(pid_t pid)
{
    // Writing 5 to clear_refs resets the peak resident size to the current one.
    std::ofstream(("/proc/" + std::to_string(pid) + "/clear_refs").c_str()) << "5";
}

pid_t childNamed(std::string_view comm)
{
    pid_t found = -1;
    if (DIR* d = opendir("/proc")) {
        while (dirent* e = readdir(d)) {
            pid_t const pid = static_cast<pid_t>(std::atoi(e->d_name));
            if (pid <= 0)
                continue;
            std::string const stat = readFile("/proc/" + std::to_string(pid) + "/stat");
            std::size_t const open = stat.find('('), close = stat.rfind(')');
            if (open == std::string::npos || close == std::string::npos)
                continue;
            pid_t const parent = static_cast<pid_t>(std::atoi(stat.c_str() + close + 4));
            if (parent == getpid() && stat.substr(open + 1, close - open - 1) == comm)
                found = pid;
        }
        closedir(d);
    }
    return found;
}

Process::Process(std::vector<std::string> const& argv, std::vector<std::string> const& environment, Output output)
{
    int fds[2] = {-1, -1};
    if (output == Output::capture && pipe2(fds, O_CLOEXEC) != 0)
        return;
    m_start = Clock::now();
    m_pid = spawn(argv, environment, fds[1]);
    if (output == Output::capture) {
        close(fds[1]);
        m_reader = std::thread([this, fd = fds[0]] { readOutput(fd); });
    }
}

Process::~Process()
{
    stop();
    if (m_reader.joinable())
        m_reader.join();
}

void Process::readOutput(int fd)
{
    std::string partial;
    char buffer[65536];
    for (;;) {
        ssize_t const n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        std::lock_guard lock(m_mutex);
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] != '\n') {
                partial += buffer[i];
                continue;
            }
            m_lines.push_back(std::move(partial));
            partial.clear();
        }
    }
    close(fd);
}

bool Process::waitForLine(std::string_view text, std::size_t from, std::chrono::milliseconds timeout)
{
    auto const deadline = Clock::now() + timeout;
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            for (std::size_t i = from; i < m_lines.size(); ++i)
                if (m_lines[i].find(text) != std::string::npos)
                    return true;
            from = m_lines.size();
        }
        if (Clock::now() > deadline)
            return false;
        sleepFor(std::chrono::milliseconds(2));
    }
}

std::size_t Process::lineCount() const
{
    std::lock_guard lock(m_mutex);
    return m_lines.size();
}

std::string Process::lastLines(std::size_t count) const
{
    std::lock_guard lock(m_mutex);
    std::string text;
    for (std::size_t i = m_lines.size() > count ? m_lines.size() - count : 0; i < m_lines.size(); ++i)
        text += "    " + m_lines[i] + "\n";
    return text;
}

void Process::stop()
{
    if (m_pid <= 0)
        return;
    inkvane::testing::endProcess(m_pid);
    m_pid = -1;
}

bool waitQuiet(pid_t pid, double share, std::chrono::milliseconds timeout)
{
    auto const deadline = Clock::now() + timeout;
    constexpr auto kStretch = std::chrono::milliseconds(200);
    while (Clock::now() < deadline) {
        std::uint64_t const before = cpuNs(pid);
        sleepFor(kStretch);
        if (double(cpuNs(pid) - before) < share * 1e6 * double(kStretch.count()))
            return true;
    }
    return false;
}

WholeRun runToEnd(std::vector<std::string> const& argv)
{
    WholeRun run;
    auto const start = Clock::now();
    pid_t const pid = spawn(argv, {}, -1);
    int status = 0;
    rusage usage {};
    if (pid <= 0 || wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.peakRssKb = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

void sleepFor(std::chrono::microseconds duration) { sleepUntil(Clock::now() + duration); }

void sleepUntil(Clock::time_point when)
{
    auto const ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    timespec t {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {}
}

} // namespace peers
