#include "platform/appkit/notification_center.hpp"

#include "platform/dispatch/run_loop.hpp"

namespace inkvane::appkit {

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter& instance = *new NotificationCenter;
    return instance;
}

std::uint64_t NotificationCenter::addObserver(std::string name, runtime::Object const* object, Observer observer)
{
    std::lock_guard lock(m_mutex);
    auto token = m_nextToken++;
    m_entries.push_back({token, std::move(name), object, std::move(observer)});
    return token;
}

void NotificationCenter::removeObserver(std::uint64_t token)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_entries, [&](Entry const& e) { return e.token == token; });
}

void NotificationCenter::post(Notification const& notification)
{
    if (dispatch::isMainThread()) {
        deliver(notification);
        return;
    }
    dispatch::mainAsync([this, notification] { deliver(notification); });
}

void NotificationCenter::deliver(Notification const& notification)
{
    std::vector<Observer> matching;
    {
        std::lock_guard lock(m_mutex);
        for (auto const& e : m_entries) {
            if (e.name == notification.name && (!e.object || e.object == notification.object.get()))
                matching.push_back(e.observer);
        }
    }
    for (auto const& observer : matching)
        observer(notification);
}

} // namespace inkvane::appkit
