#pragma once

#include "platform/runtime/object.hpp"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The default notification centre. Observers are delivered on the main thread: a post made there calls them at
// once, in registration order; a post made elsewhere queues the delivery on the main queue.
namespace inkvane::appkit {

namespace notification {
inline constexpr char const* windowWillClose = "NSWindowWillCloseNotification";
inline constexpr char const* windowDidMove = "NSWindowDidMoveNotification";
inline constexpr char const* windowDidResize = "NSWindowDidResizeNotification";
inline constexpr char const* windowDidBecomeKey = "NSWindowDidBecomeKeyNotification";
inline constexpr char const* windowDidResignKey = "NSWindowDidResignKeyNotification";
inline constexpr char const* applicationDidBecomeActive = "NSApplicationDidBecomeActiveNotification";
inline constexpr char const* applicationDidResignActive = "NSApplicationDidResignActiveNotification";
} // namespace notification

struct Notification {
    std::string name;
    std::shared_ptr<runtime::Object> object; // the window, or null for application notifications
};

class NotificationCenter {
public:
    static NotificationCenter& defaultCenter();

    using Observer = std::function<void(Notification const&)>;
    // Observes name from any object (object null) or from object only. Returns a token for removeObserver.
    std::uint64_t addObserver(std::string name, runtime::Object const* object, Observer observer);
    void removeObserver(std::uint64_t token);
    void post(Notification const& notification);

private:
    struct Entry {
        std::uint64_t token;
        std::string name;
        runtime::Object const* object;
        Observer observer;
    };
    void deliver(Notification const& notification);

    std::mutex m_mutex;
    std::vector<Entry> m_entries;
    std::uint64_t m_nextToken = 1;
};

} // namespace inkvane::appkit
