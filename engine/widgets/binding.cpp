#include "engine/widgets/binding.hpp"

#include "engine/runtime/frame_scheduler.hpp"
#include "engine/widgets/framework.hpp"
#include "engine/widgets/widget_view.hpp"

#include <algorithm>
#include <utility>

namespace inkvane {

WidgetsBinding& WidgetsBinding::instance()
{
    static WidgetsBinding& binding = *new WidgetsBinding;
    return binding;
}

WidgetsBinding& WidgetsBinding::ensureInitialized()
{
    WidgetsBinding& binding = instance();
    if (!binding.m_attached) {
        binding.m_attached = true;
        FrameScheduler::instance().addPersistentFrameCallback([&binding](auto t) { binding.drawFrame(t); });
        FrameScheduler::instance().scheduleFrame();
    }
    return binding;
}

void WidgetsBinding::scheduleFrame()
{
    if (m_attached) {
        FrameScheduler::instance().scheduleFrame();
        return;
    }
    // What the transient and build phases of a running frame ask for is done in that frame.
    if (!m_servingFrame)
        m_frameScheduled = true;
}

void WidgetsBinding::scheduleForcedFrame()
{
    if (m_attached)
        FrameScheduler::instance().scheduleForcedFrame();
    else
        scheduleFrame();
}

bool WidgetsBinding::hasScheduledFrame() const
{
    return m_attached ? FrameScheduler::instance().hasScheduledFrame() : m_frameScheduled;
}

void WidgetsBinding::addPersistentFrameCallback(FrameCallback callback)
{
    if (m_attached)
        FrameScheduler::instance().addPersistentFrameCallback(std::move(callback));
    else
        m_persistent.push_back(std::move(callback));
}

void WidgetsBinding::addPostFrameCallback(FrameCallback callback)
{
    if (m_attached) {
        FrameScheduler::instance().addPostFrameCallback(std::move(callback));
        return;
    }
    m_postFrame.push_back(std::move(callback));
    scheduleFrame();
}

int WidgetsBinding::scheduleFrameCallback(FrameCallback callback)
{
    if (m_attached)
        return FrameScheduler::instance().scheduleFrameCallback(std::move(callback));
    int const id = m_nextTransient++;
    m_transient.emplace(id, std::move(callback));
    scheduleFrame();
    return id;
}

void WidgetsBinding::cancelFrameCallback(int id)
{
    if (m_attached)
        FrameScheduler::instance().cancelFrameCallback(id);
    else
        m_transient.erase(id);
}

void WidgetsBinding::addObserver(WidgetsBindingObserver& observer) { m_observers.push_back(&observer); }

void WidgetsBinding::removeObserver(WidgetsBindingObserver& observer) { std::erase(m_observers, &observer); }

void WidgetsBinding::handleMetricsChanged()
{
    for (WidgetsBindingObserver* observer : std::vector<WidgetsBindingObserver*>(m_observers))
        if (std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end())
            runReported("Exception caught by widgets library", [&] { observer->didChangeMetrics(); });
}

void WidgetsBinding::addView(WidgetView& view)
{
    m_views.push_back(&view);
    scheduleFrame();
}

void WidgetsBinding::removeView(WidgetView& view) { std::erase(m_views, &view); }

void WidgetsBinding::handleFrame(std::chrono::microseconds timeStamp)
{
    if (m_inFrame)
        return;
    m_inFrame = true;
    m_frameScheduled = false;
    m_servingFrame = true;
    auto transient = std::exchange(m_transient, {});
    for (auto& [id, callback] : transient)
        runReported("Frame callback failed", [&] { callback(timeStamp); });
    drawFrame(timeStamp);
    m_servingFrame = false;
    for (size_t i = 0; i < m_persistent.size(); ++i)
        runReported("Frame callback failed", [&] { m_persistent[i](timeStamp); });
    auto postFrame = std::exchange(m_postFrame, {});
    for (auto& callback : postFrame)
        runReported("Post-frame callback failed", [&] { callback(timeStamp); });
    m_inFrame = false;
    if (!m_transient.empty() || !m_postFrame.empty() || BuildOwner::instance().hasDirtyElements())
        m_frameScheduled = true;
}

void WidgetsBinding::drawFrame(std::chrono::microseconds timeStamp)
{
    m_timeStamp = timeStamp;
    runReported("Exception caught by widgets library", [] { BuildOwner::instance().buildScope(); });
    // Views may come and go in the callbacks: work on a copy of the list.
    for (WidgetView* view : std::vector<WidgetView*>(m_views))
        runReported("Exception caught by rendering library", [&] { view->flushLayoutAndPaint(); });
    for (WidgetView* view : std::vector<WidgetView*>(m_views))
        runReported("Exception caught by rendering library", [&] { view->updateMouseAfterFrame(); });
}

} // namespace inkvane
