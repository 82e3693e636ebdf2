#include "pointerscout.h"

#include "platform/dispatch/run_loop.hpp"
#include "testing/fuzz/native_fuzz.hpp"
#include "testing/xtest_client.hpp"
#include "testing/xvfb_server.hpp"

#include <chrono>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fuzz = inkvane::fuzz;
namespace dispatch = inkvane::dispatch;

struct Exports {
    fuzz::Library& lib;
#define EXPORT(name) INKVANE_FUZZ_EXPORT(lib, name)
    EXPORT(pointerscout_init);
    EXPORT(pointerscout_start_tracking);
    EXPORT(pointerscout_stop_tracking);
    EXPORT(pointerscout_dispose);
    EXPORT(pointerscout_get_error);
    EXPORT(pointerscout_has_event);
    EXPORT(pointerscout_get_event);
#undef EXPORT
};

TEST(PointerscoutFuzz, SurvivesHostileCallsAndRandomSequences)
{
    fuzz::Session session(POINTERSCOUT_LIBRARY, 3000);
    ASSERT_EQ(session.problem(), "");
    Exports x {session.library()};
    inkvane::testing::PeerClient mouse;
    std::vector<fuzz::Operation> ops {
        {"pointerscout_init", [&](fuzz::Input&) { x.pointerscout_init(); }, 2, true},
        {"pointerscout_start_tracking", [&](fuzz::Input&) { x.pointerscout_start_tracking(); }},
        {"pointerscout_stop_tracking", [&](fuzz::Input&) { x.pointerscout_stop_tracking(); }},
        {"pointerscout_dispose", [&](fuzz::Input&) { x.pointerscout_dispose(); }, 2},
        {"pointerscout_get_error",
            [&](fuzz::Input&) {
                char* text = x.pointerscout_get_error();
                ASSERT_NE(text, nullptr);
                std::free(text);
            }},
        {"pointerscout_has_event", [&](fuzz::Input&) { x.pointerscout_has_event(); }},
        {"pointerscout_get_event",
            [&](fuzz::Input& in) {
                std::int32_t type = 0, button = 0;
                double px = 0, py = 0;
                x.pointerscout_get_event(in.chance(0.2) ? nullptr : &type, in.chance(0.2) ? nullptr : &px,
                    in.chance(0.2) ? nullptr : &py, in.chance(0.2) ? nullptr : &button);
            },
            8},
    };
    std::vector<fuzz::Operation> const exportOps = ops;
    // The desktop's side: the mouse moves and clicks in other programs, past the ring's capacity at times.
    ops.push_back({"move and click the mouse",
        [&](fuzz::Input& in) {
            for (int i = 1 + in.below(in.chance(0.1) ? 150 : 5); i > 0; --i)
                mouse.movePointer(in.below(1400) - 60, in.below(900) - 60);
            if (in.chance(0.3)) {
                int const button = in.pick(std::vector<int> {1, 2, 3, 4, 5, 8});
                mouse.pressButton(button);
                mouse.releaseButton(button);
            }
        },
        6});
    ops.push_back(fuzz::onAnotherThread(exportOps, dispatch::runUntil, dispatch::wakeMain));
    // Tracking started and stopped on several threads at once while the mouse moves.
    std::vector<fuzz::Operation> const tracking {
        {"pointerscout_start_tracking", [&](fuzz::Input&) { x.pointerscout_start_tracking(); }},
        {"pointerscout_stop_tracking", [&](fuzz::Input&) { x.pointerscout_stop_tracking(); }},
        {"pointerscout_get_event",
            [&](fuzz::Input&) {
                std::int32_t type = 0, button = 0;
                double px = 0, py = 0;
                x.pointerscout_get_event(&type, &px, &py, &button);
            }},
    };
    ops.push_back(
        fuzz::onSeveralThreads("start and stop tracking on several threads", tracking, 3, 12, dispatch::runUntil,
            dispatch::wakeMain, [&](fuzz::Input& in) { mouse.movePointer(in.below(1400) - 60, in.below(900) - 60); }));
    auto const problems = session.run(ops, [](fuzz::Input&) { dispatch::runOnce(std::chrono::nanoseconds::zero()); });
    x.pointerscout_dispose();
    EXPECT_EQ(problems, "");
}

} // namespace
