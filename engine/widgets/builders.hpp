#pragma once

#include "engine/foundation/change_notifier.hpp"
#include "engine/foundation/value_notifier.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <vector>

// Widgets that rebuild a part of the tree when observed values change.
namespace inkvane {

// Rebuilds whenever any of the listenables notifies (one listenable, or several merged).
class ListenableBuilder final : public StatefulWidget {
public:
    using BuildFunction = std::function<WidgetRef(BuildContext&, WidgetRef const& child)>;
    ListenableBuilder(
        std::vector<ChangeNotifier*> listenables, BuildFunction builder, WidgetRef child = {}, KeyRef key = {})
        : StatefulWidget(std::move(key))
        , m_listenables(std::move(listenables))
        , m_builder(std::move(builder))
        , m_child(std::move(child))
    {
    }
    std::unique_ptr<StateBase> createState() const override;

private:
    friend class ListenableBuilderState;
    std::vector<ChangeNotifier*> m_listenables;
    BuildFunction m_builder;
    WidgetRef m_child;
};

// Rebuilds with the current value whenever the notifier notifies.
template <typename T> class ValueListenableBuilder final : public StatelessWidget {
public:
    using BuildFunction = std::function<WidgetRef(BuildContext&, const T&, WidgetRef const& child)>;
    ValueListenableBuilder(ValueNotifier<T>& notifier, BuildFunction builder, WidgetRef child = {}, KeyRef key = {})
        : StatelessWidget(std::move(key))
        , m_notifier(notifier)
        , m_builder(std::move(builder))
        , m_child(std::move(child))
    {
    }
    WidgetRef build(BuildContext&) const override
    {
        ValueNotifier<T>* notifier = &m_notifier;
        auto builder = m_builder;
        return std::make_shared<ListenableBuilder>(
            std::vector<ChangeNotifier*> {notifier},
            [notifier, builder](
                BuildContext& context, WidgetRef const& child) { return builder(context, notifier->value(), child); },
            m_child);
    }

private:
    ValueNotifier<T>& m_notifier;
    BuildFunction m_builder;
    WidgetRef m_child;
};

} // namespace inkvane
