#include "capture_streams.hpp"

#include "platform/appkit/screen.hpp"
#include "platform/dispatch/semaphore.hpp"

#include <cmath>

namespace inkvane::glimpser {

namespace sc = screencapture;

namespace {

// A value that a completion hands to the waiting task.
template <typename Value> struct Awaited {
    dispatch::Semaphore done {0};
    Value value {};
};

std::optional<sc::Error> awaitCompletion(void (sc::Stream::*step)(sc::Stream::Completion), sc::Stream& stream)
{
    auto waiter = std::make_shared<Awaited<std::optional<sc::Error>>>();
    (stream.*step)([waiter](std::optional<sc::Error> error) {
        waiter->value = std::move(error);
        waiter->done.signal();
    });
    waiter->done.wait();
    return waiter->value;
}

} // namespace

Content awaitShareableContent()
{
    auto waiter = std::make_shared<Awaited<Content>>();
    sc::ShareableContent::get(false, true, [waiter](auto shared, auto error) {
        waiter->value = {std::move(shared), std::move(error)};
        waiter->done.signal();
    });
    waiter->done.wait();
    if (!waiter->value.shareable && !waiter->value.error)
        waiter->value.error = sc::Error {"The shareable content is not available."};
    return waiter->value;
}

std::optional<sc::Error> awaitStartCapture(sc::Stream& stream)
{
    return awaitCompletion(&sc::Stream::startCapture, stream);
}

std::optional<sc::Error> awaitStopCapture(sc::Stream& stream)
{
    return awaitCompletion(&sc::Stream::stopCapture, stream);
}

float screenScaleForDisplay(sc::Display const& display)
{
    auto const screens = appkit::Screen::screens();
    for (auto const& screen : screens) {
        auto const f = screen->frame();
        if (std::abs(f.x - display.frame.x) < 1.0 && std::abs(f.y - display.frame.y) < 1.0
            && std::abs(f.width - display.frame.width) < 1.0 && std::abs(f.height - display.frame.height) < 1.0)
            return static_cast<float>(screen->backingScaleFactor());
    }
    // Every screen shares one scale, so the first one stands for the main screen.
    return screens.empty() ? 1.0f : static_cast<float>(screens.front()->backingScaleFactor());
}

} // namespace inkvane::glimpser
