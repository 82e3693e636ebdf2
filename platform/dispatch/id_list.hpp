#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace inkvane::dispatch {

// Values kept by the id they were given, in the order they were added, and a list of them that a reader takes
// without copying them: it is made again when the values change, so one taken earlier stays as it was. Its owner
// guards it with a lock of its own.
template <typename T> class IdList {
public:
    std::uint64_t add(T value)
    {
        std::uint64_t const id = m_nextId++;
        m_values.emplace(id, std::move(value));
        remake();
        return id;
    }

    void remove(std::uint64_t id)
    {
        if (m_values.erase(id))
            remake();
    }

    std::shared_ptr<std::vector<T> const> const& list() const { return m_list; }

private:
    void remake()
    {
        auto list = std::make_shared<std::vector<T>>();
        list->reserve(m_values.size());
        for (auto const& [id, value] : m_values)
            list->push_back(value);
        m_list = std::move(list);
    }

    std::map<std::uint64_t, T> m_values;
    std::shared_ptr<std::vector<T> const> m_list = std::make_shared<std::vector<T>>();
    std::uint64_t m_nextId = 1;
};

} // namespace inkvane::dispatch
