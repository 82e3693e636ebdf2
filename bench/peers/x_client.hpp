#pragma once

#include "bench/peers/processes.hpp"
#include "platform/display/pixel_rect.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct xcb_connection_t;
struct _XCBKeySymbols; // xcb_key_symbols_t

// The bench's own X clients on the private server: one publishes the wallpaper and drives input through XTest, one
// watches top-level windows being mapped.
namespace peers {

struct TopLevel {
    std::uint32_t window = 0;
    std::string name; // _NET_WM_NAME, else WM_NAME
    std::string klass; // the class part of WM_CLASS
    inkvane::PixelRect geometry;
};

class XClient {
public:
    XClient();
    ~XClient();
    XClient(XClient const&) = delete;
    XClient& operator=(XClient const&) = delete;

    bool connected() const;
    // Loads the PNG and makes it the root window's background, published as _XROOTPMAP_ID for compositors and
    // capture tools. The pixmap lives as long as this client.
    bool setWallpaper(std::string const& path, std::string& error);
    // XTest input, sent at once.
    void motion(int x, int y);
    void button(int number, bool press);
    // Control+Shift+Alt with a digit key, pressed and released.
    void hotkey(int digit);
    // A round trip: the server has handled everything sent before.
    void sync();
    // The mapped top-level window with this name.
    std::optional<TopLevel> findWindow(std::string const& name);
    TopLevel describe(std::uint32_t window);

private:
    std::uint8_t keycode(std::uint32_t keysym);

    xcb_connection_t* m_c = nullptr;
    std::uint32_t m_root = 0;
    std::uint8_t m_depth = 24;
    _XCBKeySymbols* m_symbols = nullptr;
};

// Sees every top-level window as the server maps it, time-stamped as the event arrives.
class MapWatcher {
public:
    MapWatcher();
    ~MapWatcher();
    MapWatcher(MapWatcher const&) = delete;
    MapWatcher& operator=(MapWatcher const&) = delete;

    // Forgets the maps seen so far.
    void drain();
    // The arrival time of the first map of a window that matches, until the deadline.
    std::optional<Clock::time_point> waitForMap(
        std::function<bool(TopLevel const&)> const& matches, Clock::time_point deadline);

private:
    xcb_connection_t* m_c = nullptr;
    XClient m_names;
};

} // namespace peers
