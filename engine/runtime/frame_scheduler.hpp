#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The frame pipeline of the UI loop. A frame runs, in order: the transient frame callbacks (animations, tickers), the
// persistent frame callbacks (build and layout), the rendering of the dirty views (paint, then present of the changed
// pixels), and the post-frame callbacks. Frames run only when asked for: a scheduled frame starts at the next tick of
// a 60 Hz grid, so a callback that asks again from inside a frame keeps frames coming at that rate while they draw,
// and when nothing asks, the loop sleeps. A scheduled frame also runs early, with the turn of other work that woke the
// loop within kFrameEarly of its tick: input at 125 Hz or more then draws in a turn of its own instead of waking the
// loop once more for the frame. Main thread (the UI loop) only.
namespace inkvane {

class FrameScheduler {
public:
    using FrameCallback = std::function<void(std::chrono::microseconds timeStamp)>;

    static FrameScheduler& instance();

    // Runs once in the next frame; schedules it. Returns an id for cancelFrameCallback.
    int scheduleFrameCallback(FrameCallback callback);
    void cancelFrameCallback(int id);
    // Runs in every frame from now on. Schedules nothing by itself.
    void addPersistentFrameCallback(FrameCallback callback);
    // Runs once after the next frame; schedules it, so it always runs soon.
    void addPostFrameCallback(FrameCallback callback);

    void scheduleFrame();
    // Asks for another frame, also when nothing changed. Asked from inside a frame that drew nothing and ran no
    // callbacks, it waits for whatever asks for the next frame: such a frame would change nothing, and an idle
    // program sleeps instead of running frames.
    void scheduleForcedFrame();
    bool hasScheduledFrame() const { return m_scheduled; }
    // When the scheduled frame's tick comes; meaningful while hasScheduledFrame().
    std::chrono::steady_clock::time_point scheduledFor() const { return m_due; }
    // Runs a frame now, whether or not one was scheduled (a scheduled one still runs at its tick). Not from inside a
    // frame.
    void drawFrame();
    bool inFrame() const { return m_inFrame; }
    // Frames run so far.
    std::uint64_t frameCount() const { return m_frameCount; }
    // The pointer moved over a view. Once a frame has drawn what such moves changed, the loop reads further input
    // only at the next tick, so that all the moves of a period wake it once and draw in one frame, as they would have
    // anyway: at 125 Hz or more the loop otherwise wakes for each move, and often twice (the X server writes a
    // motion's raw and window events apart).
    void noteMotion() { m_motionSinceFrame = true; }
    // Until when input waits: the next tick after a frame that drew pointer moves, while it is still to come.
    std::optional<std::chrono::steady_clock::time_point> holdInputUntil() const;

    // The frame period of the tick grid.
    static constexpr std::chrono::microseconds kFramePeriod {16667};
    // How early a scheduled frame may run when the loop is awake anyway.
    static constexpr std::chrono::microseconds kFrameEarly {1000};

private:
    FrameScheduler() = default;
    void runScheduledFrame();
    bool runIfDueSoon();
    // When a sleeping loop wakes for the scheduled frame: at its tick. Waking earlier, within reach of it, would keep
    // the ticks ahead of input that comes just after them, and frames would then wake the loop once more each.
    std::optional<std::chrono::steady_clock::time_point> wakeBy() const;

    struct Transient {
        int id;
        FrameCallback callback;
    };
    std::vector<Transient> m_transient;
    std::vector<FrameCallback> m_persistent;
    std::vector<FrameCallback> m_postFrame;
    int m_nextId = 1;
    bool m_scheduled = false;
    bool m_inFrame = false;
    bool m_forcedInFrame = false;
    bool m_motionSinceFrame = false;
    bool m_pacesInput = false;
    std::uint64_t m_frameCount = 0;
    std::chrono::steady_clock::time_point m_lastFrame {};
    std::chrono::steady_clock::time_point m_due {};
};

// Time since the engine's clock started (the time stamps of frames and input events).
std::chrono::microseconds engineTime();

} // namespace inkvane
