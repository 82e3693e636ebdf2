#include "platform/x11/keymap_watch.hpp"

#include "platform/x11/connection.hpp"
#include "platform/x11/keyboard.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>
// The XKB header names a field after a C++ keyword.
#define explicit xkbExplicit
#include <xcb/xkb.h>
#undef explicit

namespace inkvane::x11 {

namespace {

std::atomic<std::uint64_t> g_changesRead {0};

// Readings the main thread has not asked for yet; a main thread that stopped asking must not make them pile up.
constexpr std::size_t kMaxReadings = 256;

// Server times wrap after 49 days: a is before b when the distance from a to b is less than half the range.
bool before(xcb_timestamp_t timeA, std::uint32_t ordinalA, xcb_timestamp_t timeB, std::uint32_t ordinalB)
{
    if (timeA != timeB)
        return static_cast<std::int32_t>(timeA - timeB) < 0;
    return ordinalA < ordinalB;
}

} // namespace

void KeymapDeleter::operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }

std::uint64_t keymapChangesRead() { return g_changesRead.load(); }

KeymapWatch::KeymapWatch(std::string const& display)
{
    m_connection = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
    if (xcb_connection_has_error(m_connection))
        return;
    m_xkbFirstEvent = setUpXkb(m_connection).firstEvent;
    m_device = m_xkbFirstEvent ? xkb_x11_get_core_keyboard_device_id(m_connection) : -1;
    m_stopFd = eventfd(0, EFD_CLOEXEC);
    if (m_device < 0 || m_stopFd < 0)
        return;
    xcb_flush(m_connection);
    m_thread = std::thread([this] { run(); });
}

KeymapWatch::~KeymapWatch()
{
    if (m_thread.joinable()) {
        std::uint64_t const one = 1;
        [[maybe_unused]] auto const written = write(m_stopFd, &one, sizeof one);
        m_thread.join();
    }
    if (m_stopFd >= 0)
        close(m_stopFd);
    xcb_disconnect(m_connection);
}

std::optional<KeymapWatch::Reading> KeymapWatch::readingFor(xcb_timestamp_t time, std::uint32_t ordinal)
{
    std::lock_guard lock(m_mutex);
    while (!m_recorded.empty() && before(m_recorded.front().time, m_recorded.front().ordinal, time, ordinal))
        m_recorded.pop_front();
    if (m_recorded.empty() || m_recorded.front().time != time || m_recorded.front().ordinal != ordinal)
        return std::nullopt;
    Reading reading = std::move(m_recorded.front().reading);
    m_recorded.pop_front();
    return reading;
}

void KeymapWatch::run()
{
    // A first reading takes several times as long as the next ones (the extension's setup, first allocations): done
    // now, the reading of the first change comes in time.
    if (xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {
        xkb_keymap_unref(xkb_x11_keymap_new_from_device(context, m_connection, m_device, XKB_KEYMAP_COMPILE_NO_FLAGS));
        xkb_context_unref(context);
    }
    std::array<pollfd, 2> fds {{{xcb_get_file_descriptor(m_connection), POLLIN, 0}, {m_stopFd, POLLIN, 0}}};
    std::deque<Notice> notices;
    while (!xcb_connection_has_error(m_connection)) {
        collectNotices(notices);
        if (!notices.empty()) {
            readFor(notices);
            continue;
        }
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents)
            return;
    }
    // The server is gone: the thread ends when asked to, as the watch lives as long as the window system, which is
    // never destroyed.
    pollfd stop {m_stopFd, POLLIN, 0};
    while (poll(&stop, 1, -1) < 0 && errno == EINTR) {}
}

void KeymapWatch::collectNotices(std::deque<Notice>& notices)
{
    notices.insert(notices.end(), m_early.begin(), m_early.end());
    m_early.clear();
    while (auto* event = xcb_poll_for_event(m_connection)) {
        Reply<xcb_generic_event_t> const owned(event);
        if ((event->response_type & 0x7f) != m_xkbFirstEvent)
            continue;
        auto const& e = reinterpret_cast<xcb_xkb_map_notify_event_t const&>(*event);
        if ((e.xkbType != XCB_XKB_MAP_NOTIFY && e.xkbType != XCB_XKB_NEW_KEYBOARD_NOTIFY) || e.deviceID != m_device)
            continue;
        m_sameTime = e.time == m_lastTime ? m_sameTime + 1 : 0;
        m_lastTime = e.time;
        notices.push_back({e.time, m_sameTime, event->full_sequence});
    }
}

void KeymapWatch::readFor(std::deque<Notice>& notices)
{
    // Held, the server changes nothing while the keymap is read (the reading takes several requests), and the tool
    // that changed the keymap waits to change it back. Only notices sent before the hold began announce what is read.
    auto const hold = xcb_grab_server(m_connection);
    xkb_context* context = xkb_context_new(
        static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    Reading read;
    if (context) {
        read.keymap.reset(xkb_x11_keymap_new_from_device(context, m_connection, m_device, XKB_KEYMAP_COMPILE_NO_FLAGS));
        xkb_context_unref(context); // the keymap holds it
    }
    xcb_ungrab_server(m_connection);
    xcb_flush(m_connection);
    std::deque<Notice> later;
    collectNotices(later);
    while (!later.empty() && !sequenceAtOrAfter(later.front().sequence, hold.sequence)) {
        notices.push_back(later.front());
        later.pop_front();
    }
    for (std::size_t i = 0; i + 1 < notices.size(); ++i)
        record(notices[i], {.superseded = true, .keymap = nullptr});
    record(notices.back(), std::move(read));
    g_changesRead += notices.size();
    notices.clear();
    m_early = std::move(later);
}

void KeymapWatch::record(Notice const& notice, Reading reading)
{
    std::lock_guard lock(m_mutex);
    if (m_recorded.size() >= kMaxReadings)
        m_recorded.pop_front();
    m_recorded.push_back({notice.time, notice.ordinal, std::move(reading)});
}

} // namespace inkvane::x11
