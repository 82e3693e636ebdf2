#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace inkvane {

class WidgetView;

using FrameCallback = std::function<void(std::chrono::microseconds timeStamp)>;

// The frame pipeline of the widget framework: one frame runs the tickers, rebuilds the dirty widgets, lays out and
// paints every view that changed, then the persistent and the post-frame callbacks. Frames come from a frame source
// (the engine's scheduler, or a test that pumps them); scheduleFrame asks it for one.
class WidgetsBinding {
public:
    static WidgetsBinding& instance();

    // The frame source's request function. Without one, frames run only when someone calls handleFrame.
    void setFrameRequester(std::function<void()> requester) { m_requester = std::move(requester); }
    void scheduleFrame();
    void scheduleForcedFrame() { scheduleFrame(); }
    bool hasScheduledFrame() const { return m_frameScheduled; }

    // Runs at every frame from now on.
    void addPersistentFrameCallback(FrameCallback callback);
    // Runs once after the next frame (and asks for that frame).
    void addPostFrameCallback(FrameCallback callback);
    // Runs once at the start of the next frame (tickers); returns a handle for cancelFrameCallback.
    int scheduleFrameCallback(FrameCallback callback);
    void cancelFrameCallback(int id);

    void handleFrame(std::chrono::microseconds timeStamp);
    std::chrono::microseconds currentFrameTimeStamp() const { return m_timeStamp; }
    bool inFrame() const { return m_inFrame; }

    void addView(WidgetView& view);
    void removeView(WidgetView& view);
    const std::vector<WidgetView*>& views() const { return m_views; }

private:
    WidgetsBinding() = default;

    std::function<void()> m_requester;
    bool m_frameScheduled = false;
    bool m_inFrame = false;
    std::chrono::microseconds m_timeStamp { 0 };
    std::vector<FrameCallback> m_persistent;
    std::vector<FrameCallback> m_postFrame;
    std::map<int, FrameCallback> m_transient;
    int m_nextTransient = 1;
    std::vector<WidgetView*> m_views;
};

} // namespace inkvane
