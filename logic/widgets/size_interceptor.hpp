#pragma once

#include "engine/widgets/render_object_widget.hpp"

#include <functional>

namespace inkvane {

// Reports the laid-out size of its child, in logical points, in a microtask after layout. Layouts before that
// microtask runs schedule nothing more: one report follows a burst of layouts and carries the first size of it.
class SizeInterceptor final : public SingleChildRenderObjectWidget {
public:
    using SizeCallback = std::function<void(Size)>;

    SizeInterceptor(WidgetRef child, SizeCallback onSizeChanged, KeyRef key = {})
        : SingleChildRenderObjectWidget(std::move(child), std::move(key))
        , m_onSizeChanged(std::move(onSizeChanged))
    {
    }

    std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override;
    void updateRenderObject(BuildContext&, RenderBox& box) const override;

private:
    SizeCallback m_onSizeChanged;
};

class RenderSizeInterceptor final : public RenderProxyBox {
public:
    explicit RenderSizeInterceptor(SizeInterceptor::SizeCallback callback);
    ~RenderSizeInterceptor() override;
    // The callback the next report calls (a rebuild replaces it).
    void setCallback(SizeInterceptor::SizeCallback callback) { m_state->callback = std::move(callback); }

protected:
    void performLayout() override;

private:
    // Shared with the pending microtask, which may run after this box is gone.
    struct Shared {
        SizeInterceptor::SizeCallback callback;
        bool reportScheduled = false;
        bool alive = true;
    };
    std::shared_ptr<Shared> m_state;
};

} // namespace inkvane
