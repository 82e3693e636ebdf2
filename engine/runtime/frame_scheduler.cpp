#include "engine/runtime/frame_scheduler.hpp"

#include "engine/foundation/event_loop.hpp"
#include "engine/runtime/view.hpp"
#include "platform/dispatch/run_loop.hpp"

#include <algorithm>
#include <exception>
#include <utility>

namespace inkvane {

namespace {

void runReported(char const* what, FrameScheduler::FrameCallback const& callback, std::chrono::microseconds time)
{
    try {
        callback(time);
    } catch (...) {
        reportError(what, std::current_exception());
    }
}

} // namespace

std::chrono::microseconds engineTime()
{
    static auto const start = std::chrono::steady_clock::now();
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
}

FrameScheduler& FrameScheduler::instance()
{
    static FrameScheduler& scheduler = *new FrameScheduler;
    return scheduler;
}

int FrameScheduler::scheduleFrameCallback(FrameCallback callback)
{
    int id = m_nextId++;
    m_transient.push_back({id, std::move(callback)});
    scheduleFrame();
    return id;
}

void FrameScheduler::cancelFrameCallback(int id)
{
    std::erase_if(m_transient, [id](Transient const& t) { return t.id == id; });
}

void FrameScheduler::addPersistentFrameCallback(FrameCallback callback) { m_persistent.push_back(std::move(callback)); }

void FrameScheduler::addPostFrameCallback(FrameCallback callback)
{
    m_postFrame.push_back(std::move(callback));
    scheduleFrame();
}

void FrameScheduler::scheduleFrame()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    // The next tick of the grid that the last frame started: frames asked for from inside a frame come one period
    // apart, a frame asked for after a pause starts at once.
    auto const now = std::chrono::steady_clock::now();
    auto const due = m_lastFrame + kFramePeriod;
    auto const delay
        = due > now ? std::chrono::duration_cast<std::chrono::milliseconds>(due - now) : std::chrono::milliseconds(0);
    m_due = now + delay;
    // Asked before the loop waits and after it woke: the tick is near enough to draw in this turn. A sleeping loop
    // wakes for it, without a timer set for each frame and withdrawn when a turn draws it first.
    static bool const hooked = (dispatch::addPollSource({.drain = [] { return instance().runIfDueSoon(); },
                                    .wakeBy = [] { return instance().wakeBy(); },
                                    .holdInputUntil = [] { return instance().holdInputUntil(); }}),
        true);
    (void)hooked;
}

bool FrameScheduler::runIfDueSoon()
{
    if (!m_scheduled || m_inFrame || holdInputUntil())
        return false;
    if (m_due - std::chrono::steady_clock::now() > kFrameEarly)
        return false;
    runScheduledFrame();
    return true;
}

std::optional<std::chrono::steady_clock::time_point> FrameScheduler::wakeBy() const
{
    // While input is held, the loop wakes when it ends, reads the input, and then draws it in this frame.
    if (!m_scheduled || m_inFrame || holdInputUntil())
        return std::nullopt;
    return m_due;
}

std::optional<std::chrono::steady_clock::time_point> FrameScheduler::holdInputUntil() const
{
    if (!m_pacesInput || m_inFrame)
        return std::nullopt;
    auto const tick = m_lastFrame + kFramePeriod;
    if (tick <= std::chrono::steady_clock::now())
        return std::nullopt;
    return tick;
}

void FrameScheduler::scheduleForcedFrame()
{
    if (m_inFrame)
        m_forcedInFrame = true;
    else
        scheduleFrame();
}

void FrameScheduler::runScheduledFrame()
{
    m_scheduled = false;
    drawFrame();
}

void FrameScheduler::drawFrame()
{
    if (m_inFrame)
        return;
    m_inFrame = true;
    m_lastFrame = std::chrono::steady_clock::now();
    bool const motion = std::exchange(m_motionSinceFrame, false);
    ++m_frameCount;
    auto const time = engineTime();

    m_forcedInFrame = false;
    auto transient = std::move(m_transient);
    m_transient.clear();
    bool drew = !transient.empty();
    for (auto const& t : transient)
        runReported("Frame callback failed", t.callback, time);
    // By index: a persistent callback may add another, which then runs in this frame too.
    for (std::size_t i = 0; i < m_persistent.size(); ++i) {
        auto callback = m_persistent[i];
        runReported("Frame callback failed", callback, time);
    }
    // By id: a paint hook may destroy another window, and with it its view. A view that fails to render (its
    // raster cannot be made) is reported, and the frame goes on with the others.
    std::vector<std::int64_t> ids;
    for (EngineView* view : EngineView::views())
        ids.push_back(view->viewId());
    for (std::int64_t id : ids) {
        if (EngineView* view = EngineView::byId(id)) {
            drew = drew || view->needsPaint();
            runReported(
                "Render failed", [view](auto) { view->render(); }, time);
        }
    }
    auto post = std::move(m_postFrame);
    m_postFrame.clear();
    drew = drew || !post.empty();
    for (auto const& callback : post)
        runReported("Post-frame callback failed", callback, time);
    m_inFrame = false;
    m_pacesInput = motion && drew;
    if (std::exchange(m_forcedInFrame, false) && drew)
        scheduleFrame();
}

} // namespace inkvane
