#include "platform/x11/frame_negotiation.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using inkvane::x11::FrameNegotiation;
using inkvane::x11::PixelGeometry;
using Notice = FrameNegotiation::Notice;

namespace {

// One step of a window's frame negotiation: the program asks for a frame (and sends the request when one is needed),
// a notice of the window's place comes, or the window is unmapped.
struct Step {
    enum Kind { ask, notice, unmap } kind;
    PixelGeometry frame;
    std::uint32_t sequence = 0;
    bool synthetic = false;
    bool sent = false; // ask: whether a request goes out
    Notice meaning = Notice::unchanged; // notice: what it means for the model
};

Step ask(PixelGeometry frame, std::uint32_t sequence, bool sent)
{
    return {Step::ask, frame, sequence, false, sent, Notice::unchanged};
}

Step notice(PixelGeometry frame, std::uint32_t sequence, Notice meaning, bool synthetic = false)
{
    return {Step::notice, frame, sequence, synthetic, false, meaning};
}

Step unmap() { return {Step::unmap, {}, 0, false, false, Notice::unchanged}; }

struct Case {
    std::string name;
    std::vector<Step> steps;
};

constexpr PixelGeometry kStart {0, 0, 50, 50};
constexpr PixelGeometry kA {0, 0, 100, 100};
constexpr PixelGeometry kB {10, 10, 100, 100};
constexpr PixelGeometry kC {20, 20, 100, 100};

} // namespace

TEST(FrameNegotiation, MatchesNoticesToRequests)
{
    std::vector<Case> const cases {
        {"a request answered", {ask(kA, 10, true), notice(kA, 10, Notice::expected)}},
        {"a frame asked for twice is sent once", {ask(kA, 10, true), ask(kA, 11, false), ask(kStart, 12, true)}},
        {"the place the window has is not asked for", {ask(kStart, 10, false)}},
        {"a restack changes nothing", {notice(kStart, 5, Notice::unchanged)}},
        {"a window manager's notice of the same place is looked at", {notice(kStart, 5, Notice::learned, true)}},
        {"another program moves the window", {notice(kB, 5, Notice::learned)}},
        {"placed before the server had our request",
            {ask(kA, 10, true), notice(kB, 9, Notice::expected), notice(kA, 11, Notice::expected)}},
        {"a window manager answers with a frame of its own",
            {ask(kA, 10, true), notice(kB, 10, Notice::learned), ask(kA, 11, false), ask(kC, 12, true)}},
        {"a refused frame is asked again once another one was",
            {ask(kA, 10, true), notice(kB, 10, Notice::learned), ask(kC, 11, true), ask(kA, 12, true)}},
        {"a refused frame is asked again once the window moved on",
            {ask(kA, 10, true), notice(kB, 10, Notice::learned), notice(kC, 12, Notice::learned), ask(kA, 13, true)}},
        {"a later request answered first drops the earlier one",
            {ask(kA, 10, true), ask(kB, 11, true), notice(kB, 11, Notice::expected), ask(kB, 12, false),
                notice(kA, 13, Notice::learned)}},
        {"a refusal while a later request is out waits for it",
            {ask(kA, 10, true), ask(kB, 11, true), notice(kC, 11, Notice::expected), notice(kB, 12, Notice::expected)}},
        {"sequence numbers wrap: a notice after the request",
            {ask(kA, 0xFFFFFFF0u, true), notice(kB, 5, Notice::learned)}},
        {"sequence numbers wrap: a notice before the request",
            {ask(kA, 5, true), notice(kB, 0xFFFFFFF0u, Notice::expected)}},
        {"requests out when the window is unmapped are answered by nothing",
            {ask(kA, 10, true), unmap(), notice(kB, 11, Notice::learned)}},
    };
    for (auto const& c : cases) {
        FrameNegotiation frames(kStart);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            Step const& s = c.steps[i];
            switch (s.kind) {
            case Step::ask:
                EXPECT_EQ(frames.needsRequest(s.frame), s.sent) << c.name << ", step " << i;
                if (frames.needsRequest(s.frame))
                    frames.requested(s.frame, s.sequence);
                break;
            case Step::notice:
                EXPECT_EQ(frames.noticed(s.frame, s.synthetic, s.sequence), s.meaning) << c.name << ", step " << i;
                EXPECT_EQ(frames.shown(), s.frame) << c.name << ", step " << i;
                break;
            case Step::unmap: frames.forgetRequests(); break;
            }
        }
    }
}
