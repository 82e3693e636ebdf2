#include "engine/widgets/binding.hpp"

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

void WidgetsBinding::scheduleFrame()
{
    if (m_frameScheduled)
        return;
    m_frameScheduled = true;
    if (m_requester)
        m_requester();
}

void WidgetsBinding::addPersistentFrameCallback(FrameCallback callback) { m_persistent.push_back(std::move(callback)); }

void WidgetsBinding::addPostFrameCallback(FrameCallback callback)
{
    m_postFrame.push_back(std::move(callback));
    scheduleFrame();
}

int WidgetsBinding::scheduleFrameCallback(FrameCallback callback)
{
    int const id = m_nextTransient++;
    m_transient.emplace(id, std::move(callback));
    scheduleFrame();
    return id;
}

void WidgetsBinding::cancelFrameCallback(int id) { m_transient.erase(id); }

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
    m_timeStamp = timeStamp;

    auto transient = std::exchange(m_transient, {});
    for (auto& [id, callback] : transient)
        runReported("Exception caught by scheduler library", [&] { callback(timeStamp); });

    runReported("Exception caught by widgets library", [] { BuildOwner::instance().buildScope(); });
    // Views may be added or removed by the callbacks below; work on a copy of the list.
    for (WidgetView* view : std::vector<WidgetView*>(m_views))
        runReported("Exception caught by rendering library", [&] { view->flushLayoutAndPaint(); });

    for (size_t i = 0; i < m_persistent.size(); ++i)
        runReported("Exception caught by scheduler library", [&] { m_persistent[i](timeStamp); });
    auto postFrame = std::exchange(m_postFrame, {});
    for (auto& callback : postFrame)
        runReported("Exception caught by scheduler library", [&] { callback(timeStamp); });
    m_inFrame = false;
    for (WidgetView* view : std::vector<WidgetView*>(m_views))
        view->updateMouseAfterFrame();
}

} // namespace inkvane
