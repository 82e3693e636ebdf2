#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

namespace inkvane {

// One undoable step: an action that applies it, the value to go back to, and the action that goes back.
template <typename T> struct Change {
    std::function<void()> executeCallback;
    T oldValue;
    std::function<void(T const&)> undoCallback;

    void execute() const { executeCallback(); }
};

// The bounded undo and redo history. Changes are kept in groups that are undone and redone together; `add` makes a
// group of one. The history keeps at most limit + 1 groups, so together with the redo list never more than that.
template <typename T> class ChangeStack {
public:
    using Group = std::vector<Change<T>>;

    static constexpr std::size_t limit = 200;

    // Applies the change at once, then records it; forgets what could be redone.
    void add(Change<T> change)
    {
        change.execute();
        m_history.push_back(Group {std::move(change)});
        m_redos.clear();
        moveForward();
    }

    void undo()
    {
        if (m_history.empty())
            return;
        Group group = std::move(m_history.back());
        m_history.pop_back();
        for (auto const& change : group)
            change.undoCallback(change.oldValue);
        m_redos.push_front(std::move(group));
    }

    void redo()
    {
        if (m_redos.empty())
            return;
        Group group = std::move(m_redos.front());
        m_redos.pop_front();
        applyChanges(group);
        m_history.push_back(std::move(group));
    }

    bool canUndo() const { return !m_history.empty(); }
    bool canRedo() const { return !m_redos.empty(); }
    std::deque<Group> const& history() const { return m_history; }
    std::deque<Group> const& redos() const { return m_redos; }

private:
    void moveForward()
    {
        if (m_history.size() > limit + 1)
            m_history.pop_front();
    }

    static void applyChanges(Group const& group)
    {
        for (auto const& change : group)
            change.executeCallback();
    }

    std::deque<Group> m_history;
    std::deque<Group> m_redos;
};

} // namespace inkvane
