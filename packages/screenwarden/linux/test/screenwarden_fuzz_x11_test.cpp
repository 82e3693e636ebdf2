#include "screenwarden.h"

#include "platform/dispatch/run_loop.hpp"
#include "testing/fuzz/native_fuzz.hpp"
#include "testing/xvfb_server.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fuzz = inkvane::fuzz;
namespace dispatch = inkvane::dispatch;
using inkvane::PixelRect;

std::atomic<std::int64_t> g_sink {0};

// Runs on a background thread or the caller's: reads every record it is given.
void onDisplays(display_info_t const* displays, std::int32_t count)
{
    ASSERT_GE(count, 0);
    ASSERT_TRUE(count == 0 || displays);
    for (std::int32_t i = 0; i < count; ++i)
        g_sink += displays[i].width + displays[i].height + displays[i].id;
}

struct Exports {
    fuzz::Library& lib;
#define EXPORT(name) INKVANE_FUZZ_EXPORT(lib, name)
    EXPORT(screenwarden_init);
    EXPORT(screenwarden_set_callback);
    EXPORT(screenwarden_get_displays);
    EXPORT(screenwarden_get_display_count);
    EXPORT(screenwarden_shutdown);
    EXPORT(screenwarden_refresh);
#undef EXPORT
};

TEST(ScreenwardenFuzz, SurvivesHostileCallsAndRandomSequences)
{
    fuzz::Session session(SCREENWARDEN_LIBRARY, 3000, 2560, 1440);
    ASSERT_EQ(session.problem(), "");
    Exports x {session.library()};
    std::vector<fuzz::Operation> ops {
        {"screenwarden_init", [&](fuzz::Input&) { x.screenwarden_init(); }, 2, true},
        {"screenwarden_set_callback",
            [&](fuzz::Input& in) { x.screenwarden_set_callback(in.chance(0.8) ? onDisplays : nullptr); }, 2},
        {"screenwarden_get_displays",
            [&](fuzz::Input& in) {
                display_info_t displays[4];
                std::int32_t count = in.chance(0.5) ? in.below(5) : in.i32();
                bool const none = in.chance(0.2);
                // A count past the array would be the caller's fault; NULL is the library's to check.
                if (!none)
                    count = std::min(count, 4);
                x.screenwarden_get_displays(none ? nullptr : displays, in.chance(0.1) ? nullptr : &count);
            },
            6},
        {"screenwarden_get_display_count", [&](fuzz::Input&) { x.screenwarden_get_display_count(); }},
        {"screenwarden_shutdown", [&](fuzz::Input&) { x.screenwarden_shutdown(); }, 2},
        {"screenwarden_refresh", [&](fuzz::Input&) { x.screenwarden_refresh(); }},
    };
    std::vector<fuzz::Operation> const exportOps = ops;
    // The desktop's side: monitors come and go, some of them degenerate.
    ops.push_back({"change the monitors",
        [&](fuzz::Input& in) {
            // Each change runs xrandr a few times: kept rare so that the exports get most of the run.
            if (!in.chance(0.3))
                return;
            std::vector<inkvane::PixelRect> monitors;
            for (int i = 1 + in.below(3); i > 0; --i)
                monitors.push_back(
                    PixelRect::fromXYWH(in.below(2560), in.below(1440), 1 + in.below(2560), 1 + in.below(1440)));
            session.server().setMonitors(monitors);
        },
        1});
    ops.push_back(fuzz::onAnotherThread(exportOps, dispatch::runUntil, dispatch::wakeMain));
    auto const problems = session.run(ops, [](fuzz::Input&) { dispatch::runOnce(std::chrono::nanoseconds::zero()); });
    x.screenwarden_shutdown();
    EXPECT_EQ(problems, "");
}

} // namespace
