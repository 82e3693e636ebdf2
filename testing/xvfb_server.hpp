#pragma once

#include "platform/display/pixel_rect.hpp"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace inkvane::testing {

// What runs on the server besides the test: nothing (a bare server, where the platform keeps stacking and focus
// itself), or a desktop as users have it, each with a compositor (picom, xrender): managed is openbox, an EWMH window
// manager that does not reparent; icewm reparents into frames and takes Control+Alt+Shift+digit for itself; i3 tiles
// and reparents.
enum class Desktop { bare, managed, icewm, i3 };

// "Bare", "Managed", "Icewm" or "I3": names for parameterised tests.
char const* desktopName(Desktop desktop);

// A private X server for one test. Xvfb picks a free display number itself (-displayfd), so tests run in parallel.
// The server runs with -noreset, Composite and a depth-24 root (which offers depth-32 ARGB visuals).
// start() sets DISPLAY for the process; the destructor stops the server and restores DISPLAY.
class XvfbServer {
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(XvfbServer const&) = delete;
    XvfbServer& operator=(XvfbServer const&) = delete;

    // Starts a server with one screen of width x height; returns false (with error()) on failure. With
    // Desktop::managed it returns once the window manager and the compositor have taken the screen. serverArguments
    // go to Xvfb after the usual ones (-extension Composite for a server without it).
    bool start(int width = 1920, int height = 1080, Desktop desktop = Desktop::bare,
        std::vector<std::string> const& serverArguments = {});
    // Starts or stops the window manager and the compositor on the running server, so that one test program can try
    // every desktop over its one connection. Returns once the change has taken the screen.
    bool setDesktop(Desktop desktop);
    // Starts a compositing manager of its own (xcompmgr) on the bare desktop, or stops it; returns once the screen's
    // compositing-manager selection has an owner, or none.
    bool setCompositor(bool on);
    // Replaces the server's monitors with these (xrandr --setmonitor), in root pixels, the first one primary.
    bool setMonitors(std::vector<PixelRect> const& monitors);
    // One change of the monitors, as a screen that is plugged in or out: the others stay as they are. A monitor is
    // added after the others (never primary); index counts the monitors in the order they were set and added.
    bool addMonitor(PixelRect const& monitor);
    bool removeMonitor(std::size_t index);
    // Runs a shell command with DISPLAY pointing at this server; returns its exit status.
    int run(std::string const& command) const;
    // Where the top-level window with exactly this title is, in root pixels (read through xdotool); none when no
    // window has it.
    std::optional<PixelRect> windowGeometry(std::string const& title) const;
    void stop();

    std::string const& display() const { return m_display; }
    Desktop desktop() const { return m_desktop; }
    std::string const& error() const { return m_error; }
    bool running() const { return m_pid > 0; }

private:
    bool startDesktop(Desktop desktop);
    void stopDesktop();
    // Stops the desktop's programs and removes the root properties they leave behind.
    void clearDesktop();
    pid_t spawn(std::vector<std::string> args);

    pid_t m_pid = -1;
    std::vector<pid_t> m_desktopPids;
    pid_t m_compositorPid = -1;
    Desktop m_desktop = Desktop::bare;
    std::string m_configDir;
    std::string m_display;
    std::string m_error;
    std::string m_previousDisplay;
    bool m_hadDisplay = false;
    std::vector<std::string> m_monitorNames;
    int m_monitorsAdded = 0;
};

// The one server of a test program whose tests use the platform's shared X connection, which a process opens once:
// started by the first test that asks (at that size), then switched to the desktop each test asks for. It runs that
// desktop when running() and desktop() say so; error() tells why not.
XvfbServer& processServer(int width, int height, Desktop desktop);

} // namespace inkvane::testing
