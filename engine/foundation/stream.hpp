#pragma once

#include "engine/foundation/event_loop.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

// Broadcast streams with asynchronous delivery: an added event goes to every listener subscribed at that moment, in
// a later turn of the UI loop, events in the order they were added. An event added while nobody listens is dropped.
// An exception thrown by a listener is reported and the other listeners still get the event. UI loop only.
namespace inkvane {

namespace detail {

template <typename T> struct StreamListeners {
    std::map<std::uint64_t, std::function<void(T const&)>> byId;
    std::uint64_t nextId = 1;
};

} // namespace detail

// One listener's registration. Dropping it keeps the listener subscribed; cancel() ends it, also for events added but
// not yet delivered.
class StreamSubscription {
public:
    StreamSubscription() = default;
    explicit StreamSubscription(std::function<void()> cancel)
        : m_cancel(std::move(cancel))
    {
    }

    void cancel()
    {
        if (m_cancel)
            std::exchange(m_cancel, nullptr)();
    }

private:
    std::function<void()> m_cancel;
};

template <typename T> class Stream {
public:
    StreamSubscription listen(std::function<void(T const&)> onData)
    {
        std::uint64_t const id = m_listeners->nextId++;
        m_listeners->byId.emplace(id, std::move(onData));
        return StreamSubscription([weak = std::weak_ptr(m_listeners), id] {
            if (auto listeners = weak.lock())
                listeners->byId.erase(id);
        });
    }

private:
    template <typename> friend class StreamController;
    Stream() = default;
    std::shared_ptr<detail::StreamListeners<T>> m_listeners = std::make_shared<detail::StreamListeners<T>>();
};

template <typename T> class StreamController {
public:
    Stream<T>& stream() { return m_stream; }
    bool hasListener() const { return !m_stream.m_listeners->byId.empty(); }

    void add(T event)
    {
        auto const& listeners = m_stream.m_listeners;
        if (listeners->byId.empty())
            return;
        std::vector<std::uint64_t> ids;
        for (auto const& entry : listeners->byId)
            ids.push_back(entry.first);
        postTask([listeners, ids = std::move(ids), event = std::move(event)] {
            for (auto id : ids) {
                auto it = listeners->byId.find(id);
                if (it == listeners->byId.end())
                    continue;
                // Copied: a listener may cancel itself while it runs.
                auto onData = it->second;
                try {
                    onData(event);
                } catch (...) {
                    reportError("Unhandled exception", std::current_exception());
                }
            }
        });
    }

private:
    Stream<T> m_stream;
};

} // namespace inkvane
