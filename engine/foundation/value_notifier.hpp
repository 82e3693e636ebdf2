#pragma once

#include <concepts>
#include <utility>

#include "engine/foundation/change_notifier.hpp"

namespace inkvane {

// A change notifier holding one value. Writing a value equal to the current one notifies nobody. Values of a type
// without equality are told apart by identity only, and every write makes a new one: each write notifies.
template <typename T> class ValueNotifier : public ChangeNotifier {
public:
    explicit ValueNotifier(T value)
        : m_value(std::move(value))
    {
    }

    T const& value() const { return m_value; }

    void setValue(T newValue)
    {
        if constexpr (std::equality_comparable<T>) {
            if (m_value == newValue)
                return;
        }
        m_value = std::move(newValue);
        notifyListeners();
    }

private:
    T m_value;
};

} // namespace inkvane
