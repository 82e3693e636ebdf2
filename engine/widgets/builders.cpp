#include "engine/widgets/builders.hpp"

namespace inkvane {

class ListenableBuilderState final : public State<ListenableBuilder> {
public:
    void initState() override { subscribe(); }
    void didUpdateWidget(Widget const& old) override
    {
        if (static_cast<ListenableBuilder const&>(old).m_listenables != widget().m_listenables) {
            unsubscribe();
            subscribe();
        }
    }
    void dispose() override { unsubscribe(); }
    WidgetRef build(BuildContext& context) override { return widget().m_builder(context, widget().m_child); }

private:
    void subscribe()
    {
        for (ChangeNotifier* listenable : widget().m_listenables)
            m_subscriptions.push_back({listenable, listenable->addListener([this] { setState(); })});
    }
    void unsubscribe()
    {
        for (auto& [listenable, id] : m_subscriptions)
            listenable->removeListener(id);
        m_subscriptions.clear();
    }
    std::vector<std::pair<ChangeNotifier*, ChangeNotifier::ListenerId>> m_subscriptions;
};

std::unique_ptr<StateBase> ListenableBuilder::createState() const { return std::make_unique<ListenableBuilderState>(); }

} // namespace inkvane
