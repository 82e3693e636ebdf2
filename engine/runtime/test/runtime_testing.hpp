#pragma once

#include "engine/foundation/event_loop.hpp"
#include "engine/painting/paint.hpp"
#include "engine/runtime/frame_scheduler.hpp"
#include "engine/runtime/view.hpp"
#include "engine/runtime/window_controller.hpp"

#include <memory>
#include <vector>

// Helpers shared by the runtime's tests.
namespace inkvane::testing {

// Records every destroy reason it is told.
class RecordingDelegate : public WindowControllerDelegate {
public:
    void onWindowDestroyed(WindowDestroyReason reason) override { reasons.push_back(reason); }
    std::vector<WindowDestroyReason> reasons;
};

// Runs frames until the one under way (or the next one) has finished.
inline bool pumpFrame()
{
    auto& scheduler = FrameScheduler::instance();
    auto const target = scheduler.frameCount() + 1;
    scheduler.scheduleFrame();
    return pumpUntil([&] { return scheduler.frameCount() >= target && !scheduler.inFrame(); });
}

inline Paint fillOf(std::uint32_t argb)
{
    Paint p;
    p.color = Color(argb);
    return p;
}

// Lets every task posted so far run.
inline bool drainTasks()
{
    bool done = false;
    postTask([&] { done = true; });
    return pumpUntil([&] { return done; });
}

} // namespace inkvane::testing
