#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <xcb/xcb.h>

struct xkb_context;
struct xkb_keymap;

// The keymaps of the core keyboard, each read the moment the server announced it. Auto-type tools, on-screen
// keyboards and XTest tools type a character that no key carries by giving a spare key that symbol for one press and
// taking it away right after; by the time a main thread that is a frame behind reads the keymap, the symbol is gone.
// So a thread with a connection of its own waits for the change notices and, at each, holds the server for as long as
// it takes to read the new keymap whole. Both connections hear the same notices in the same order, each with the
// server time of its change: the main thread asks for the reading that belongs to a notice of its own. Only the
// notices of the core keyboard count (XKB sends one for each keyboard device a change touches).
namespace inkvane::x11 {

struct KeymapDeleter {
    void operator()(xkb_keymap* keymap) const;
};
// A keymap with an XKB context of its own, so that the thread that holds it may release both: xkbcommon counts
// references without atomics.
using KeymapPtr = std::unique_ptr<xkb_keymap, KeymapDeleter>;

// How many changes of the core keyboard's keymap (new keysyms, or another keyboard taking over) the watches of this
// process have read the keymap after so far. For tests: a tool that types through a spare key can count the changes
// (a client without XKB hears a MappingNotify for each) and wait until they were read, instead of guessing how long
// that takes. Thread-safe.
std::uint64_t keymapChangesRead();

class KeymapWatch {
public:
    // Connects to display (empty: $DISPLAY) and starts watching; inert when the server or XKB is missing.
    explicit KeymapWatch(std::string const& display);
    ~KeymapWatch();
    KeymapWatch(KeymapWatch const&) = delete;
    KeymapWatch& operator=(KeymapWatch const&) = delete;

    struct Reading {
        // Another notice of the same change (one change brings several) came later and carries the reading.
        bool superseded = false;
        // None when it could not be read.
        KeymapPtr keymap;
    };
    // The reading for the change announced at server time `time`, the `ordinal`-th announced at that time (from 0);
    // none when there is none (yet). Readings of earlier changes are dropped. Thread-safe.
    std::optional<Reading> readingFor(xcb_timestamp_t time, std::uint32_t ordinal);

private:
    struct Notice {
        xcb_timestamp_t time = 0;
        std::uint32_t ordinal = 0;
        std::uint32_t sequence = 0; // on the watch's connection
    };
    struct Recorded {
        xcb_timestamp_t time = 0;
        std::uint32_t ordinal = 0;
        Reading reading;
    };

    void run();
    // Appends the notices held over from the last reading and those among the events that have come since.
    void collectNotices(std::deque<Notice>& notices);
    // Reads the keymap with the server held, and records it for the last of the notices sent before the hold.
    void readFor(std::deque<Notice>& notices);
    void record(Notice const& notice, Reading reading);

    xcb_connection_t* m_connection = nullptr;
    std::uint8_t m_xkbFirstEvent = 0;
    std::int32_t m_device = -1;
    int m_stopFd = -1;
    xcb_timestamp_t m_lastTime = 0;
    std::uint32_t m_sameTime = 0;
    // Notices read from the connection during a reading that came after it.
    std::deque<Notice> m_early;
    std::mutex m_mutex; // guards m_recorded
    std::deque<Recorded> m_recorded;
    std::thread m_thread;
};

} // namespace inkvane::x11
