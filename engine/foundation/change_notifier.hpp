#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace inkvane {

using VoidCallback = std::function<void()>;

// An object that tells its listeners that it changed. Listeners are called synchronously, in the order they were
// added. A listener added while listeners are being called is first called on the next notification; a listener
// removed meanwhile is not called any more. An exception thrown by a listener is reported on standard error and
// the remaining listeners still run.
class ChangeNotifier {
public:
    using ListenerId = std::uint64_t;

    ChangeNotifier() = default;
    virtual ~ChangeNotifier() = default;
    ChangeNotifier(ChangeNotifier const&) = delete;
    ChangeNotifier& operator=(ChangeNotifier const&) = delete;

    // Returns the handle that removeListener takes.
    ListenerId addListener(VoidCallback listener);
    // Unknown handles are ignored.
    void removeListener(ListenerId id);
    bool hasListeners() const { return !m_listeners.empty(); }

    void notifyListeners();

private:
    struct Entry {
        ListenerId id;
        VoidCallback callback;
    };
    std::vector<Entry> m_listeners;
    ListenerId m_nextId = 1;
};

} // namespace inkvane
