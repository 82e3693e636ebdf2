#include "keychord.h"

#include "platform/dispatch/run_loop.hpp"
#include "testing/fuzz/native_fuzz.hpp"
#include "testing/xtest_client.hpp"
#include "testing/xvfb_server.hpp"

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace {

namespace fuzz = inkvane::fuzz;
namespace dispatch = inkvane::dispatch;

std::atomic<std::int64_t> g_pressed {0};
void onHotkey(std::int32_t id) { g_pressed += id; }

struct Exports {
    fuzz::Library& lib;
#define EXPORT(name) INKVANE_FUZZ_EXPORT(lib, name)
    EXPORT(keychord_init);
    EXPORT(keychord_set_callback);
    EXPORT(keychord_register_hotkey);
    EXPORT(keychord_unregister_hotkey);
    EXPORT(keychord_unregister_all);
#undef EXPORT
};

TEST(KeychordFuzz, SurvivesHostileCallsAndRandomSequences)
{
    fuzz::Session session(KEYCHORD_LIBRARY, 3000);
    ASSERT_EQ(session.problem(), "");
    Exports x {session.library()};
    inkvane::testing::PeerClient keyboard;
    // Mostly the screenshot hotkeys' key codes and modifiers, so that registrations collide and replace each other.
    auto const keyCode = [](fuzz::Input& in) {
        return in.chance(0.6) ? in.pick(std::vector<std::int32_t> {18, 19, 20, 21, 23, 29, 0, 127, 128}) : in.i32();
    };
    auto const modifiers = [](fuzz::Input& in) {
        return in.chance(0.6) ? in.pick(std::vector<std::int32_t> {0xB00, 0x100, 0x900, 0x1000, 0x0, 0xFFFF})
                              : in.i32();
    };
    auto const id = [](fuzz::Input& in) { return in.chance(0.6) ? 1 + in.below(6) : in.i32(); };
    std::vector<fuzz::Operation> ops {
        {"keychord_init", [&](fuzz::Input&) { x.keychord_init(); }, 1, true},
        {"keychord_set_callback",
            [&](fuzz::Input& in) { x.keychord_set_callback(in.chance(0.8) ? onHotkey : nullptr); }, 1},
        {"keychord_register_hotkey",
            [&](fuzz::Input& in) { x.keychord_register_hotkey(id(in), keyCode(in), modifiers(in)); }, 8},
        {"keychord_unregister_hotkey", [&](fuzz::Input& in) { x.keychord_unregister_hotkey(id(in)); }, 3},
        {"keychord_unregister_all", [&](fuzz::Input&) { x.keychord_unregister_all(); }, 1},
    };
    std::vector<fuzz::Operation> const exportOps = ops;
    // The desktop's side: hotkeys pressed, the keymap changed under the grabs.
    ops.push_back({"press a hotkey", [&](fuzz::Input& in) { keyboard.pressHotkey(in.below(10)); }, 4});
    ops.push_back({"change the keymap", [&](fuzz::Input&) { keyboard.remapSpareKey(); }, 1});
    ops.push_back(fuzz::onAnotherThread(exportOps, dispatch::runUntil, dispatch::wakeMain));
    auto const problems = session.run(ops, [](fuzz::Input&) { dispatch::runOnce(std::chrono::nanoseconds::zero()); });
    x.keychord_unregister_all();
    EXPECT_EQ(problems, "");
}

} // namespace
