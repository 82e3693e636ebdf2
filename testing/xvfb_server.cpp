#include "testing/xvfb_server.hpp"

#include "testing/app_process.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <xcb/xcb.h>

extern char** environ;

namespace inkvane::testing {

namespace {

xcb_atom_t internAtom(xcb_connection_t* c, char const* name)
{
    auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    auto* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    xcb_atom_t const atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The window manager has taken the screen once the root names its check window (EWMH), and the compositor once it
// owns the _NET_WM_CM_S0 selection.
bool composited(xcb_connection_t* c)
{
    xcb_atom_t const cm = internAtom(c, "_NET_WM_CM_S0");
    auto* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, cm), nullptr);
    bool const owned = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return owned;
}

bool desktopReady(xcb_connection_t* c, xcb_window_t root)
{
    xcb_atom_t const check = internAtom(c, "_NET_SUPPORTING_WM_CHECK");
    auto* prop = xcb_get_property_reply(c, xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    bool const managed = prop && xcb_get_property_value_length(prop) == 4;
    std::free(prop);
    return managed && composited(c);
}

} // namespace

char const* desktopName(Desktop desktop)
{
    switch (desktop) {
    case Desktop::bare: return "Bare";
    case Desktop::managed: return "Managed";
    case Desktop::icewm: return "Icewm";
    case Desktop::i3: return "I3";
    }
    return "?";
}

XvfbServer::~XvfbServer() { stop(); }

pid_t XvfbServer::spawn(std::vector<std::string> args)
{
    // The window manager and compositor read no configuration of the user's: an empty folder stands in for it.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0)
            env.emplace_back(*e);
    env.push_back("XDG_CONFIG_HOME=" + m_configDir);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int const rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

namespace {

// i3 asks for a configuration through its wizard when it finds none: a minimal one keeps its defaults and its bar
// away.
void writeI3Config(std::string const& configDir)
{
    std::filesystem::create_directories(configDir + "/i3");
    if (FILE* f = std::fopen((configDir + "/i3/config").c_str(), "w")) {
        std::fputs("font pango:DejaVu Sans 8\nfocus_follows_mouse no\n", f);
        std::fclose(f);
    }
}

std::vector<std::string> windowManagerCommand(Desktop desktop, std::string const& configDir)
{
    switch (desktop) {
    case Desktop::icewm: return {"icewm", "--sync"};
    case Desktop::i3: writeI3Config(configDir); return {"i3", "-c", configDir + "/i3/config"};
    default: return {"openbox", "--sm-disable"};
    }
}

} // namespace

bool XvfbServer::startDesktop(Desktop desktop)
{
    char dir[] = "/tmp/inkvane-desktop-XXXXXX";
    if (!mkdtemp(dir)) {
        m_error = "mkdtemp failed";
        return false;
    }
    m_configDir = dir;
    std::string const picomConfig = m_configDir + "/picom.conf";
    if (FILE* f = std::fopen(picomConfig.c_str(), "w"))
        std::fclose(f);
    std::vector<std::string> const wmCommand = windowManagerCommand(desktop, m_configDir);
    pid_t const wm = spawn(wmCommand);
    pid_t const compositor = spawn({"picom", "--backend", "xrender", "--config", picomConfig});
    for (pid_t pid : {wm, compositor})
        if (pid > 0)
            m_desktopPids.push_back(pid);
    if (wm <= 0 || compositor <= 0) {
        m_error = "cannot start " + wmCommand.front() + " and picom (scripts/setup installs them)";
        return false;
    }

    xcb_connection_t* c = xcb_connect(m_display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        m_error = "cannot connect to the new server";
        return false;
    }
    xcb_window_t const root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    bool ready = false;
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ready && std::chrono::steady_clock::now() < deadline) {
        ready = desktopReady(c, root);
        if (!ready)
            poll(nullptr, 0, 20);
    }
    // A window manager names its check window before it has finished starting, and may drop the map requests it
    // gets meanwhile: it has taken the screen once it manages a window (and marks it with WM_STATE). The probe asks
    // to be mapped again until then.
    xcb_window_t const probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_atom_t const wmState = internAtom(c, "WM_STATE");
    bool managing = false;
    for (int attempt = 0; ready && !managing && std::chrono::steady_clock::now() < deadline; ++attempt) {
        if (attempt % 10 == 0)
            xcb_map_window(c, probe);
        auto* state = xcb_get_property_reply(c, xcb_get_property(c, 0, probe, wmState, wmState, 0, 2), nullptr);
        managing = state && xcb_get_property_value_length(state) > 0;
        std::free(state);
        if (!managing)
            poll(nullptr, 0, 20);
    }
    xcb_destroy_window(c, probe);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
    ready = ready && managing;
    if (!ready)
        m_error = "the window manager or the compositor did not take the screen";
    return ready;
}

bool XvfbServer::setCompositor(bool on)
{
    if (!running() || m_desktop != Desktop::bare)
        return false;
    if (!on && m_compositorPid <= 0)
        return true;
    if (on && m_compositorPid <= 0)
        m_compositorPid = spawn({"xcompmgr"});
    else if (!on && m_compositorPid > 0)
        endProcess(std::exchange(m_compositorPid, -1));
    if (on && m_compositorPid <= 0) {
        m_error = "cannot start xcompmgr (scripts/setup installs it)";
        return false;
    }
    xcb_connection_t* c = xcb_connect(m_display.c_str(), nullptr);
    bool done = false;
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!xcb_connection_has_error(c) && !(done = composited(c) == on) && std::chrono::steady_clock::now() < deadline)
        poll(nullptr, 0, 20);
    xcb_disconnect(c);
    if (!done)
        m_error = on ? "xcompmgr did not take the screen" : "the compositing-manager selection outlived xcompmgr";
    return done;
}

void XvfbServer::stopDesktop()
{
    if (m_compositorPid > 0)
        endProcess(std::exchange(m_compositorPid, -1));
    for (pid_t pid : m_desktopPids)
        endProcess(pid);
    m_desktopPids.clear();
    if (!m_configDir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_configDir, ignored);
        m_configDir.clear();
    }
}

bool XvfbServer::setDesktop(Desktop desktop)
{
    if (!running())
        return false;
    // A compositor a test started on the bare desktop does not outlive it.
    if (m_desktop == Desktop::bare && m_compositorPid > 0 && !setCompositor(false))
        return false;
    if (desktop == m_desktop)
        return true;
    if (m_desktop != Desktop::bare)
        clearDesktop();
    if (desktop != Desktop::bare) {
        if (!startDesktop(desktop)) {
            stopDesktop();
            return false;
        }
        m_desktop = desktop;
        return true;
    }
    return true;
}

void XvfbServer::clearDesktop()
{
    stopDesktop();
    m_desktop = Desktop::bare;
    // A window manager that leaves keeps its root properties: the server only looks bare once they are gone.
    xcb_connection_t* c = xcb_connect(m_display.c_str(), nullptr);
    xcb_window_t const root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    for (char const* name : {"_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED", "_NET_ACTIVE_WINDOW", "_NET_WORKAREA",
             "_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING"})
        xcb_delete_property(c, root, internAtom(c, name));
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

bool XvfbServer::start(int width, int height, Desktop desktop, std::vector<std::string> const& serverArguments)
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
    args.insert(args.end(), serverArguments.begin(), serverArguments.end());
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
    m_desktop = desktop;
    if (desktop != Desktop::bare && !startDesktop(desktop)) {
        std::string const error = m_error;
        stop();
        m_error = error;
        return false;
    }
    return true;
}

int XvfbServer::run(std::string const& command) const
{
    std::string const full = "DISPLAY=" + m_display + " " + command;
    int const status = std::system(full.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<PixelRect> XvfbServer::windowGeometry(std::string const& title) const
{
    std::filesystem::path const file
        = std::filesystem::temp_directory_path() / ("inkvane_geometry_" + std::to_string(getpid()));
    if (run("xdotool search --name '^" + title + "$' getwindowgeometry --shell > " + file.string()) != 0)
        return std::nullopt;
    int x = 0, y = 0, width = 0, height = 0;
    if (FILE* in = std::fopen(file.c_str(), "r")) {
        char line[128];
        while (std::fgets(line, sizeof line, in)) {
            std::sscanf(line, "X=%d", &x);
            std::sscanf(line, "Y=%d", &y);
            std::sscanf(line, "WIDTH=%d", &width);
            std::sscanf(line, "HEIGHT=%d", &height);
        }
        std::fclose(in);
    }
    std::filesystem::remove(file);
    return PixelRect::fromXYWH(x, y, width, height);
}

namespace {

// Geometry form: w/mmw x h/mmh + x + y; the physical size only matters for DPI, keep it at 96 dpi.
std::string monitorGeometry(PixelRect const& m)
{
    return std::to_string(m.width()) + "/" + std::to_string(m.width() * 254 / 960) + "x" + std::to_string(m.height())
        + "/" + std::to_string(m.height() * 254 / 960) + "+" + std::to_string(m.x()) + "+" + std::to_string(m.y());
}

} // namespace

bool XvfbServer::setMonitors(std::vector<PixelRect> const& monitors)
{
    for (auto const& name : m_monitorNames)
        run("xrandr --delmonitor " + name + " >/dev/null 2>&1");
    m_monitorNames.clear();
    for (size_t i = 0; i < monitors.size(); ++i) {
        std::string const name = "INKVANE-" + std::to_string(i);
        std::string const output = i == 0 ? "screen" : "none";
        if (run("xrandr --setmonitor " + std::string(i == 0 ? "*" : "") + name + " " + monitorGeometry(monitors[i])
                + " " + output + " >/dev/null 2>&1")
            != 0) {
            m_error = "xrandr --setmonitor failed for " + name;
            return false;
        }
        m_monitorNames.push_back(name);
    }
    return true;
}

bool XvfbServer::addMonitor(PixelRect const& monitor)
{
    std::string const name = "INKVANE-ADDED-" + std::to_string(m_monitorsAdded++);
    if (run("xrandr --setmonitor " + name + " " + monitorGeometry(monitor) + " none >/dev/null 2>&1") != 0) {
        m_error = "xrandr --setmonitor failed for " + name;
        return false;
    }
    m_monitorNames.push_back(name);
    return true;
}

bool XvfbServer::removeMonitor(std::size_t index)
{
    if (index >= m_monitorNames.size()
        || run("xrandr --delmonitor " + m_monitorNames[index] + " >/dev/null 2>&1") != 0) {
        m_error = "xrandr --delmonitor failed for monitor " + std::to_string(index);
        return false;
    }
    m_monitorNames.erase(m_monitorNames.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

XvfbServer& processServer(int width, int height, Desktop desktop)
{
    static XvfbServer server;
    if (!server.running())
        server.start(width, height, desktop);
    else
        server.setDesktop(desktop);
    return server;
}

void XvfbServer::stop()
{
    stopDesktop();
    if (m_pid > 0) {
        endProcess(m_pid);
        m_pid = -1;
        if (m_hadDisplay)
            setenv("DISPLAY", m_previousDisplay.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
}

} // namespace inkvane::testing
