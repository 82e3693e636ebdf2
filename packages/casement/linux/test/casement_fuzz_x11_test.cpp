#include "casement.h"
#include "test_windows.hpp"

#include "platform/appkit/open_panel.hpp"
#include "platform/dispatch/run_loop.hpp"
#include "testing/fuzz/native_fuzz.hpp"
#include "testing/xtest_client.hpp"
#include "testing/xvfb_server.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fuzz = inkvane::fuzz;
namespace appkit = inkvane::appkit;
namespace dispatch = inkvane::dispatch;
using namespace std::chrono_literals;

std::atomic<std::size_t> g_callbacks {0};
// Shows waiting for an answer: the callback adds them on the main thread, an answer may come from any thread.
std::mutex g_pendingMutex;
std::vector<std::int64_t> g_pendingShows;

// Callbacks read what they are given, so that a bad pointer or a string without its terminator shows.
void onShow(std::int64_t windowNumber, void*)
{
    std::lock_guard lock(g_pendingMutex);
    g_pendingShows.push_back(windowNumber);
    ++g_callbacks;
}
void onEvent(std::int32_t, std::int64_t, char const* title, double, double, double, double, void*)
{
    g_callbacks += title ? std::strlen(title) : 0;
}
void onMouse(std::int64_t, std::int32_t, double, double, double, void*) { ++g_callbacks; }
void onPick(char const* path, void*) { g_callbacks += path ? std::strlen(path) : 0; }
void onStylus(
    std::int32_t, std::int64_t, std::int64_t, double, double, double, double, double, std::int32_t, std::int32_t, void*)
{
    ++g_callbacks;
}

// An open panel run without a window to attach to waits for the user; nobody answers in a fuzz run, so open panels
// are closed every few milliseconds, from timers that the panel's own loop runs too.
void closeOpenPanels()
{
    for (auto const& w : appkit::Application::shared().windows()) {
        if (std::dynamic_pointer_cast<appkit::OpenPanel>(w))
            w->close();
    }
    dispatch::mainAfter(20ms, closeOpenPanels);
}

struct Exports {
    fuzz::Library& lib;
#define EXPORT(name) INKVANE_FUZZ_EXPORT(lib, name)
    EXPORT(casement_get_main_window);
    EXPORT(casement_get_flutter_view_id);
    EXPORT(casement_get_tracked_windows);
    EXPORT(casement_get_title);
    EXPORT(casement_set_title);
    EXPORT(casement_make_titlebar_transparent);
    EXPORT(casement_set_titlebar_appears_transparent);
    EXPORT(casement_hide_title);
    EXPORT(casement_set_fullsize_content_view);
    EXPORT(casement_hide_window_buttons);
    EXPORT(casement_set_alpha);
    EXPORT(casement_set_frame);
    EXPORT(casement_get_frame);
    EXPORT(casement_set_position);
    EXPORT(casement_set_size);
    EXPORT(casement_center);
    EXPORT(casement_force_redraw);
    EXPORT(casement_set_min_size);
    EXPORT(casement_set_max_size);
    EXPORT(casement_get_min_size);
    EXPORT(casement_get_max_size);
    EXPORT(casement_set_resizable);
    EXPORT(casement_move_offscreen);
    EXPORT(casement_make_frameless);
    EXPORT(casement_make_titlebarless);
    EXPORT(casement_set_shadow);
    EXPORT(casement_set_ignores_mouse_events);
    EXPORT(casement_start_drag);
    EXPORT(casement_get_content_bounds);
    EXPORT(casement_get_mouse_location);
    EXPORT(casement_get_windows_version);
    EXPORT(casement_set_always_on_top);
    EXPORT(casement_set_window_level);
    EXPORT(casement_set_hide_from_taskbar);
    EXPORT(casement_set_hide_from_switcher);
    EXPORT(casement_set_hide_from_tab_bar);
    EXPORT(casement_order_front);
    EXPORT(casement_make_active);
    EXPORT(casement_set_z_order);
    EXPORT(casement_stop_z_order_enforcement);
    EXPORT(casement_configure_secondary_window);
    EXPORT(casement_register_secondary_window);
    EXPORT(casement_set_capture_exclusion);
    EXPORT(casement_set_window_effect);
    EXPORT(casement_promote_to_panel);
    EXPORT(casement_get_display_count);
    EXPORT(casement_get_display_info);
    EXPORT(casement_get_window_display);
    EXPORT(casement_init);
    EXPORT(casement_set_callback);
    EXPORT(casement_proceed);
    EXPORT(casement_set_event_callback);
    EXPORT(casement_set_mouse_callback);
    EXPORT(casement_set_mouse_throttle);
    EXPORT(casement_start_mouse_tracking);
    EXPORT(casement_stop_mouse_tracking);
    EXPORT(casement_get_last_mouse_event);
    EXPORT(casement_hide_system_cursor);
    EXPORT(casement_show_system_cursor);
    EXPORT(casement_is_system_cursor_visible);
    EXPORT(casement_set_stylus_callback);
    EXPORT(casement_start_stylus_tracking);
    EXPORT(casement_stop_stylus_tracking);
    EXPORT(casement_pick_image);
    EXPORT(casement_cancel_file_picker);
#undef EXPORT
};

class CasementFuzz {
public:
    explicit CasementFuzz(fuzz::Library& lib)
        : x {lib}
    {
    }

    // A window number: mostly one that names a window (its sequential number, sometimes its native one), else any.
    std::int64_t window(fuzz::Input& in)
    {
        if (in.chance(0.7)) {
            std::int64_t numbers[64];
            std::int32_t const count = x.casement_get_tracked_windows(numbers, 64);
            if (count > 0)
                return numbers[in.below(std::min(count, 64))];
        }
        if (in.chance(0.3) && !m_windows.empty())
            return in.pick(m_windows)->windowNumber();
        return in.i64();
    }

    // Out-parameters: each NULL now and then.
    template <typename T> T* out(fuzz::Input& in, T& slot) { return in.chance(0.2) ? nullptr : &slot; }

    std::vector<fuzz::Operation> operations()
    {
        using Op = fuzz::Operation;
        std::vector<Op> ops {
            {"casement_init", [this](fuzz::Input&) { x.casement_init(); }, 1, true},
            {"casement_get_main_window", [this](fuzz::Input&) { x.casement_get_main_window(); }},
            {"casement_get_flutter_view_id", [this](fuzz::Input& in) { x.casement_get_flutter_view_id(window(in)); }},
            {"casement_get_tracked_windows",
                [this](fuzz::Input& in) {
                    std::int64_t buffer[8];
                    bool const none = in.chance(0.3);
                    std::int32_t const capacity = in.chance(0.5) ? in.below(9) : in.i32();
                    // A capacity past the buffer would be the caller's fault; a NULL buffer is the library's to check.
                    x.casement_get_tracked_windows(none ? nullptr : buffer, none ? capacity : std::min(capacity, 8));
                }},
            {"casement_get_title",
                [this](fuzz::Input& in) {
                    char buffer[300];
                    bool const none = in.chance(0.3);
                    std::int32_t const size = in.chance(0.5) ? in.below(301) : in.i32();
                    std::int32_t const n
                        = x.casement_get_title(window(in), none ? nullptr : buffer, none ? size : std::min(size, 300));
                    if (!none && n >= 0 && size > 0) {
                        EXPECT_LT(std::strlen(buffer), std::size_t(std::min(size, 300)));
                    }
                }},
            {"casement_set_title", [this](fuzz::Input& in) { x.casement_set_title(window(in), in.text()); }},
            {"casement_make_titlebar_transparent",
                [this](fuzz::Input& in) { x.casement_make_titlebar_transparent(window(in)); }},
            {"casement_set_titlebar_appears_transparent",
                [this](fuzz::Input& in) { x.casement_set_titlebar_appears_transparent(window(in), in.i32()); }},
            {"casement_hide_title", [this](fuzz::Input& in) { x.casement_hide_title(window(in)); }},
            {"casement_set_fullsize_content_view",
                [this](fuzz::Input& in) { x.casement_set_fullsize_content_view(window(in)); }},
            {"casement_hide_window_buttons", [this](fuzz::Input& in) { x.casement_hide_window_buttons(window(in)); }},
            {"casement_set_alpha", [this](fuzz::Input& in) { x.casement_set_alpha(window(in), in.f32()); }},
            {"casement_set_frame",
                [this](fuzz::Input& in) { x.casement_set_frame(window(in), in.f64(), in.f64(), in.f64(), in.f64()); },
                8},
            {"casement_get_frame",
                [this](fuzz::Input& in) {
                    double a, b, c, d;
                    x.casement_get_frame(window(in), out(in, a), out(in, b), out(in, c), out(in, d));
                }},
            {"casement_set_position",
                [this](fuzz::Input& in) { x.casement_set_position(window(in), in.f64(), in.f64()); }, 6},
            {"casement_set_size", [this](fuzz::Input& in) { x.casement_set_size(window(in), in.f64(), in.f64()); }, 6},
            {"casement_center", [this](fuzz::Input& in) { x.casement_center(window(in), in.i32()); }},
            {"casement_force_redraw", [this](fuzz::Input& in) { x.casement_force_redraw(window(in)); }},
            {"casement_set_min_size",
                [this](fuzz::Input& in) { x.casement_set_min_size(window(in), in.f64(), in.f64()); }},
            {"casement_set_max_size",
                [this](fuzz::Input& in) { x.casement_set_max_size(window(in), in.f64(), in.f64()); }},
            {"casement_get_min_size",
                [this](fuzz::Input& in) {
                    double w, h;
                    x.casement_get_min_size(window(in), out(in, w), out(in, h));
                }},
            {"casement_get_max_size",
                [this](fuzz::Input& in) {
                    double w, h;
                    x.casement_get_max_size(window(in), out(in, w), out(in, h));
                }},
            {"casement_set_resizable", [this](fuzz::Input& in) { x.casement_set_resizable(window(in), in.i32()); }},
            {"casement_move_offscreen", [this](fuzz::Input& in) { x.casement_move_offscreen(window(in)); }},
            {"casement_make_frameless", [this](fuzz::Input& in) { x.casement_make_frameless(window(in)); }},
            {"casement_make_titlebarless", [this](fuzz::Input& in) { x.casement_make_titlebarless(window(in)); }},
            {"casement_set_shadow", [this](fuzz::Input& in) { x.casement_set_shadow(window(in), in.i32()); }},
            {"casement_set_ignores_mouse_events",
                [this](fuzz::Input& in) { x.casement_set_ignores_mouse_events(window(in), in.i32()); }},
            {"casement_start_drag", [this](fuzz::Input& in) { x.casement_start_drag(window(in)); }, 1},
            {"casement_get_content_bounds",
                [this](fuzz::Input& in) {
                    double a, b, c, d;
                    x.casement_get_content_bounds(window(in), out(in, a), out(in, b), out(in, c), out(in, d));
                }},
            {"casement_get_mouse_location",
                [this](fuzz::Input& in) {
                    double a, b;
                    x.casement_get_mouse_location(out(in, a), out(in, b));
                }},
            {"casement_get_windows_version",
                [this](fuzz::Input& in) {
                    std::int32_t a, b;
                    x.casement_get_windows_version(out(in, a), out(in, b));
                }},
            {"casement_set_always_on_top",
                [this](fuzz::Input& in) { x.casement_set_always_on_top(window(in), in.i32(), in.i32()); }},
            {"casement_set_window_level",
                [this](fuzz::Input& in) { x.casement_set_window_level(window(in), in.i32()); }},
            {"casement_set_hide_from_taskbar",
                [this](fuzz::Input& in) { x.casement_set_hide_from_taskbar(window(in), in.i32()); }},
            {"casement_set_hide_from_switcher",
                [this](fuzz::Input& in) { x.casement_set_hide_from_switcher(window(in), in.i32()); }},
            {"casement_set_hide_from_tab_bar",
                [this](fuzz::Input& in) { x.casement_set_hide_from_tab_bar(window(in), in.i32()); }},
            {"casement_order_front", [this](fuzz::Input& in) { x.casement_order_front(window(in)); }},
            {"casement_make_active", [this](fuzz::Input& in) { x.casement_make_active(window(in)); }},
            {"casement_set_z_order",
                [this](fuzz::Input& in) {
                    std::int64_t numbers[6];
                    for (auto& n : numbers)
                        n = window(in);
                    bool const none = in.chance(0.2);
                    std::int32_t const count = in.chance(0.6) ? in.below(7) : in.i32();
                    x.casement_set_z_order(none ? nullptr : numbers, none ? count : std::min(count, 6));
                }},
            {"casement_stop_z_order_enforcement", [this](fuzz::Input&) { x.casement_stop_z_order_enforcement(); }, 1},
            {"casement_configure_secondary_window",
                [this](fuzz::Input& in) { x.casement_configure_secondary_window(window(in), in.i32(), in.i32()); }},
            {"casement_register_secondary_window",
                [this](fuzz::Input& in) { x.casement_register_secondary_window(in.text(), in.i32(), in.i32()); }, 1},
            {"casement_set_capture_exclusion",
                [this](fuzz::Input& in) { x.casement_set_capture_exclusion(window(in), in.i32()); }},
            {"casement_set_window_effect",
                [this](fuzz::Input& in) { x.casement_set_window_effect(window(in), in.i32(), in.u32()); }},
            {"casement_promote_to_panel",
                [this](fuzz::Input& in) { x.casement_promote_to_panel(window(in), in.i32()); }, 2},
            {"casement_get_display_count", [this](fuzz::Input&) { x.casement_get_display_count(); }},
            {"casement_get_display_info",
                [this](fuzz::Input& in) {
                    double v[9];
                    std::int32_t primary;
                    std::int32_t const index = in.chance(0.5) ? in.below(3) : in.i32();
                    x.casement_get_display_info(index, out(in, v[0]), out(in, v[1]), out(in, v[2]), out(in, v[3]),
                        out(in, v[4]), out(in, v[5]), out(in, v[6]), out(in, v[7]), out(in, v[8]), out(in, primary));
                }},
            {"casement_get_window_display", [this](fuzz::Input& in) { x.casement_get_window_display(window(in)); }},
            {"casement_set_callback",
                [this](fuzz::Input& in) { x.casement_set_callback(in.chance(0.8) ? onShow : nullptr); }, 1},
            {"casement_proceed",
                [this](fuzz::Input& in) {
                    std::optional<std::int64_t> number;
                    if (in.chance(0.7)) {
                        std::lock_guard lock(g_pendingMutex);
                        if (!g_pendingShows.empty()) {
                            auto const at = g_pendingShows.begin() + in.below(int(g_pendingShows.size()));
                            number = *at;
                            g_pendingShows.erase(at);
                        }
                    }
                    if (number)
                        x.casement_proceed(static_cast<std::int32_t>(*number), in.chance(0.8) ? 1 : in.i32());
                    else
                        x.casement_proceed(in.i32(), in.i32());
                },
                6},
            {"casement_set_event_callback",
                [this](fuzz::Input& in) { x.casement_set_event_callback(in.chance(0.8) ? onEvent : nullptr, &in); }, 1},
            {"casement_set_mouse_callback",
                [this](fuzz::Input& in) { x.casement_set_mouse_callback(in.chance(0.8) ? onMouse : nullptr, &in); }, 1},
            {"casement_set_mouse_throttle", [this](fuzz::Input& in) { x.casement_set_mouse_throttle(in.i32()); }},
            {"casement_start_mouse_tracking", [this](fuzz::Input& in) { x.casement_start_mouse_tracking(window(in)); }},
            {"casement_stop_mouse_tracking", [this](fuzz::Input&) { x.casement_stop_mouse_tracking(); }},
            {"casement_get_last_mouse_event",
                [this](fuzz::Input& in) {
                    std::int32_t type;
                    double a, b;
                    x.casement_get_last_mouse_event(window(in), out(in, type), out(in, a), out(in, b));
                }},
            {"casement_hide_system_cursor", [this](fuzz::Input&) { x.casement_hide_system_cursor(); }},
            {"casement_show_system_cursor", [this](fuzz::Input&) { x.casement_show_system_cursor(); }},
            {"casement_is_system_cursor_visible", [this](fuzz::Input&) { x.casement_is_system_cursor_visible(); }},
            {"casement_set_stylus_callback",
                [this](fuzz::Input& in) { x.casement_set_stylus_callback(in.chance(0.8) ? onStylus : nullptr, &in); },
                1},
            {"casement_start_stylus_tracking",
                [this](fuzz::Input& in) { x.casement_start_stylus_tracking(window(in)); }},
            {"casement_stop_stylus_tracking", [this](fuzz::Input&) { x.casement_stop_stylus_tracking(); }},
            {"casement_pick_image",
                [this](fuzz::Input& in) { x.casement_pick_image(in.chance(0.8) ? onPick : nullptr, &in); }, 1},
            {"casement_cancel_file_picker", [this](fuzz::Input&) { x.casement_cancel_file_picker(); }, 1},
        };
        std::vector<Op> const exportOps = ops;
        // The program's side: engine windows come and go, and any export may be called from another thread.
        ops.push_back({"create a window", [this](fuzz::Input& in) { createWindow(in); }, 3});
        ops.push_back({"close a window", [this](fuzz::Input& in) { closeWindow(in); }, 1});
        ops.push_back(fuzz::onAnotherThread(exportOps, dispatch::runUntil, dispatch::wakeMain));
        // Mouse tracking started and stopped on several threads at once while the pointer moves.
        std::vector<Op> const tracking {
            {"casement_start_mouse_tracking", [this](fuzz::Input& in) { x.casement_start_mouse_tracking(window(in)); }},
            {"casement_stop_mouse_tracking", [this](fuzz::Input&) { x.casement_stop_mouse_tracking(); }},
            {"casement_set_mouse_throttle",
                [this](fuzz::Input& in) { x.casement_set_mouse_throttle(in.chance(0.5) ? 0 : in.i32()); }},
            {"casement_set_mouse_callback",
                [this](fuzz::Input& in) { x.casement_set_mouse_callback(in.chance(0.8) ? onMouse : nullptr, &in); }},
        };
        ops.push_back(fuzz::onSeveralThreads("start and stop tracking on several threads", tracking, 3, 12,
            dispatch::runUntil, dispatch::wakeMain,
            [this](fuzz::Input& in) { m_mouse.movePointer(in.below(1400) - 60, in.below(900) - 60); }));
        ops.push_back({"init repeated", [this](fuzz::Input& in) { initRepeatedly(in); }, 1});
        return ops;
    }

private:
    // Inits again and again, as a host that reloads the library might: each window event is still reported once.
    void initRepeatedly(fuzz::Input& in)
    {
        for (int i = 1 + in.below(20); i > 0; --i)
            x.casement_init();
        static int reports = 0;
        reports = 0;
        x.casement_set_event_callback([](std::int32_t type, std::int64_t, char const*, double, double, double, double,
                                          void*) { reports += type == 2 ? 1 : 0; },
            nullptr);
        auto window = casement::testing::makeEngineWindow({10, 10, 50, 50});
        window->setFrame({20, 30, 50, 50}); // a move only: one notification
        EXPECT_EQ(reports, 1) << "one move reported " << reports << " times";
        window->close();
        x.casement_set_event_callback(onEvent, nullptr);
    }

    void createWindow(fuzz::Input& in)
    {
        if (m_windows.size() >= 6)
            return;
        appkit::Rect const frame {
            double(in.below(1200)), double(in.below(700)), double(1 + in.below(500)), double(1 + in.below(400))};
        auto window = in.chance(0.8) ? casement::testing::makeEngineWindow(frame)
                                     : appkit::Window::create(frame, appkit::style::titled);
        if (in.chance(0.3))
            window->setTitle(in.chance(0.5) ? "Toolbar Window" : "Drawing Window 0");
        window->makeKeyAndOrderFront(nullptr);
        m_windows.push_back(std::move(window));
    }

    void closeWindow(fuzz::Input& in)
    {
        if (m_windows.empty())
            return;
        std::size_t const i = std::size_t(in.below(int(m_windows.size())));
        m_windows[i]->close();
        m_windows.erase(m_windows.begin() + std::ptrdiff_t(i));
    }

    Exports x;
    std::vector<std::shared_ptr<appkit::Window>> m_windows;
    inkvane::testing::PeerClient m_mouse; // the user's mouse, moved while tracking starts and stops
};

TEST(CasementFuzz, SurvivesHostileCallsAndRandomSequences)
{
    fuzz::Session session(CASEMENT_LIBRARY, 3000);
    ASSERT_EQ(session.problem(), "");
    CasementFuzz harness(session.library());
    closeOpenPanels();
    auto const problems = session.run(harness.operations(), [](fuzz::Input& in) {
        dispatch::runOnce(std::chrono::nanoseconds::zero());
        if (in.chance(0.02))
            dispatch::runUntil([] { return false; }, 20ms);
    });
    dispatch::runUntil([] { return false; }, 100ms);
    EXPECT_EQ(problems, "");
}

} // namespace
