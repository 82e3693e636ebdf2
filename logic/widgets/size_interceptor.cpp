#include "logic/widgets/size_interceptor.hpp"

#include "engine/foundation/event_loop.hpp"

namespace inkvane {

std::unique_ptr<RenderBox> SizeInterceptor::createRenderObject(BuildContext&) const
{
    return std::make_unique<RenderSizeInterceptor>(m_onSizeChanged);
}

void SizeInterceptor::updateRenderObject(BuildContext&, RenderBox& box) const
{
    static_cast<RenderSizeInterceptor&>(box).setCallback(m_onSizeChanged);
}

RenderSizeInterceptor::RenderSizeInterceptor(SizeInterceptor::SizeCallback callback)
    : m_state(std::make_shared<Shared>())
{
    m_state->callback = std::move(callback);
}

RenderSizeInterceptor::~RenderSizeInterceptor() { m_state->alive = false; }

void RenderSizeInterceptor::performLayout()
{
    RenderProxyBox::performLayout();
    if (m_state->reportScheduled)
        return;
    m_state->reportScheduled = true;
    scheduleMicrotask([state = m_state, measured = size()] {
        state->reportScheduled = false;
        if (state->alive && state->callback)
            state->callback(measured);
    });
}

} // namespace inkvane
