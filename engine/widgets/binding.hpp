#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace inkvane {

class WidgetView;

using FrameCallback = std::function<void(std::chrono::microseconds timeStamp)>;

// Hears of changes of the views' metrics (size, device pixel ratio).
class WidgetsBindingObserver {
public:
    virtual ~WidgetsBindingObserver() = default;
    virtual void didChangeMetrics() {}
};

// The frame pipeline of the widget framework: a frame runs the tickers, rebuilds the dirty widgets, lays out every
// view and asks the changed ones to paint, then runs the persistent and the post-frame callbacks. Once initialised,
// frames come from the engine's frame scheduler (which paints the views) and the callbacks below are its callbacks;
// before that (headless tests), frames run only when handleFrame is called, with the time stamp given.
class WidgetsBinding {
public:
    static WidgetsBinding& instance();
    // Hands the pipeline to the engine's frame scheduler. Idempotent.
    static WidgetsBinding& ensureInitialized();

    void scheduleFrame();
    // See FrameScheduler::scheduleForcedFrame.
    void scheduleForcedFrame();
    bool hasScheduledFrame() const;

    // Runs at every frame from now on.
    void addPersistentFrameCallback(FrameCallback callback);
    // Runs once after the next frame (and asks for that frame).
    void addPostFrameCallback(FrameCallback callback);
    // Runs once at the start of the next frame (tickers); returns a handle for cancelFrameCallback.
    int scheduleFrameCallback(FrameCallback callback);
    void cancelFrameCallback(int id);

    // A whole frame, for headless use.
    void handleFrame(std::chrono::microseconds timeStamp);
    // The widget part of a frame: build, layout, paint requests.
    void drawFrame(std::chrono::microseconds timeStamp);
    std::chrono::microseconds currentFrameTimeStamp() const { return m_timeStamp; }

    void addObserver(WidgetsBindingObserver& observer);
    void removeObserver(WidgetsBindingObserver& observer);
    // Tells every observer that a view's metrics changed.
    void handleMetricsChanged();

    void addView(WidgetView& view);
    void removeView(WidgetView& view);
    std::vector<WidgetView*> const& views() const { return m_views; }

private:
    WidgetsBinding() = default;

    bool m_attached = false;
    bool m_frameScheduled = false;
    bool m_inFrame = false;
    bool m_servingFrame = false;
    std::chrono::microseconds m_timeStamp {0};
    std::vector<FrameCallback> m_persistent;
    std::vector<FrameCallback> m_postFrame;
    std::map<int, FrameCallback> m_transient;
    int m_nextTransient = 1;
    std::vector<WidgetView*> m_views;
    std::vector<WidgetsBindingObserver*> m_observers;
};

} // namespace inkvane
