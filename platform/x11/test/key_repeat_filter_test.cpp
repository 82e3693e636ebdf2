#include "platform/x11/keyboard.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

using inkvane::x11::KeyRepeatFilter;

namespace {

// One key event: 'p' press or 'r' release, of a key, at a time.
struct KeyEvent {
    char kind;
    xcb_keycode_t key;
    xcb_timestamp_t time;
};

struct Case {
    std::string name;
    bool detectable;
    std::vector<KeyEvent> events;
    std::vector<bool> freshPresses; // one per press, in order
};

} // namespace

TEST(KeyRepeatFilter, CountsEachKeystrokeOnce)
{
    std::vector<Case> const cases {
        {"separate strokes", false, {{'p', 10, 1}, {'r', 10, 2}, {'p', 10, 3}, {'r', 10, 4}}, {true, true}},
        {"held key, paired release and press", false,
            {{'p', 10, 1}, {'r', 10, 500}, {'p', 10, 500}, {'r', 10, 540}, {'p', 10, 540}, {'r', 10, 600}},
            {true, false, false}},
        {"held key, detectable presses only", true,
            {{'p', 10, 1}, {'p', 10, 500}, {'p', 10, 540}, {'r', 10, 600}, {'p', 10, 700}}, {true, false, false, true}},
        {"quick stroke in the same millisecond, detectable", true, {{'p', 10, 1}, {'r', 10, 2}, {'p', 10, 2}},
            {true, true}},
        {"other keys do not interfere", false, {{'p', 10, 1}, {'p', 11, 1}, {'r', 10, 5}, {'p', 11, 5}},
            {true, true, false}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        KeyRepeatFilter filter;
        filter.setDetectable(c.detectable);
        std::vector<bool> fresh;
        for (auto const& e : c.events) {
            if (e.kind == 'p')
                fresh.push_back(filter.press(e.key, e.time));
            else
                filter.release(e.key, e.time);
        }
        EXPECT_EQ(fresh, c.freshPresses);
    }
}
