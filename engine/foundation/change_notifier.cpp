#include "engine/foundation/change_notifier.hpp"

#include "engine/foundation/errors.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace inkvane {

ChangeNotifier::ListenerId ChangeNotifier::addListener(VoidCallback listener)
{
    ListenerId id = m_nextId++;
    m_listeners.push_back({id, std::move(listener)});
    return id;
}

void ChangeNotifier::removeListener(ListenerId id)
{
    std::erase_if(m_listeners, [id](Entry const& e) { return e.id == id; });
}

void ChangeNotifier::notifyListeners()
{
    // Ids grow with every addition and the list stays sorted by id, so "the next listener" is the first with a
    // larger id than the last one called, whatever listeners do to the list meanwhile; those added during this
    // notification have ids from `end` on.
    ListenerId const end = m_nextId;
    ListenerId last = 0;
    for (;;) {
        auto it = std::upper_bound(
            m_listeners.begin(), m_listeners.end(), last, [](ListenerId id, Entry const& e) { return id < e.id; });
        if (it == m_listeners.end() || it->id >= end)
            return;
        last = it->id;
        // Copied, because a listener may remove itself (and so destroy its callback) while it runs.
        VoidCallback callback = it->callback;
        try {
            callback();
        } catch (...) {
            std::fprintf(stderr, "Exception caught while notifying listeners: %s\n",
                errorText(std::current_exception()).c_str());
        }
    }
}

} // namespace inkvane
