#include "testing/xvfb_server.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace inkvane::testing {

XvfbServer::~XvfbServer() { stop(); }

bool XvfbServer::start(int width, int height)
{
    // A test stops its server while the platform's threads may still write to it; a write to the closed X socket
    // must fail with EPIPE rather than kill the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        m_error = "pipe failed";
        return false;
    }
    std::string const fdArg = std::to_string(fds[1]);
    std::string const screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<std::string> args = {"Xvfb", "-displayfd", fdArg, "-screen", "0", screen, "-noreset", "-nolisten",
        "tcp", "+extension", "Composite", "+extension", "RANDR", "-ac"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The write end must survive exec in the child; dup2 onto itself clears close-on-exec there.
    posix_spawn_file_actions_adddup2(&actions, fds[1], fds[1]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int const rc = posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        m_pid = -1;
        m_error = std::string("cannot start Xvfb: ") + std::strerror(rc);
        return false;
    }

    std::string number;
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p {fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buf[32];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        number.append(buf, static_cast<size_t>(n));
        if (number.find('\n') != std::string::npos)
            break;
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
        number.pop_back();
    if (number.empty()) {
        m_error = "Xvfb did not report a display";
        stop();
        return false;
    }
    m_display = ":" + number;
    char const* previous = std::getenv("DISPLAY");
    m_hadDisplay = previous != nullptr;
    m_previousDisplay = previous ? previous : "";
    setenv("DISPLAY", m_display.c_str(), 1);
    return true;
}

int XvfbServer::run(std::string const& command) const
{
    std::string const full = "DISPLAY=" + m_display + " " + command;
    int const status = std::system(full.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool XvfbServer::setMonitors(std::vector<Monitor> const& monitors)
{
    for (auto const& name : m_monitorNames)
        run("xrandr --delmonitor " + name + " >/dev/null 2>&1");
    m_monitorNames.clear();
    for (size_t i = 0; i < monitors.size(); ++i) {
        auto const& m = monitors[i];
        std::string const name = "INKVANE-" + std::to_string(i);
        // Geometry form: w/mmw x h/mmh + x + y; the physical size only matters for DPI, keep it at 96 dpi.
        std::string const geometry = std::to_string(m.width) + "/" + std::to_string(m.width * 254 / 960) + "x"
            + std::to_string(m.height) + "/" + std::to_string(m.height * 254 / 960) + "+" + std::to_string(m.x) + "+"
            + std::to_string(m.y);
        std::string const output = i == 0 ? "screen" : "none";
        if (run("xrandr --setmonitor " + std::string(i == 0 ? "*" : "") + name + " " + geometry + " " + output
                + " >/dev/null 2>&1")
            != 0) {
            m_error = "xrandr --setmonitor failed for " + name;
            return false;
        }
        m_monitorNames.push_back(name);
    }
    return true;
}

void XvfbServer::stop()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        if (m_hadDisplay)
            setenv("DISPLAY", m_previousDisplay.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
}

} // namespace inkvane::testing
