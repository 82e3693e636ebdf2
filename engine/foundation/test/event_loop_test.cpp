#include "engine/foundation/event_loop.hpp"
#include "engine/foundation/future.hpp"
#include "engine/foundation/stream.hpp"
#include "engine/foundation/test/copy_counting.hpp"

#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace inkvane;
using inkvane::testing::copiesSeen;
using inkvane::testing::Counted;
using namespace std::chrono_literals;

TEST(EventLoop, MicrotasksRunRightAfterTheirTaskAndErrorsDoNotStopTheLoop)
{
    std::vector<std::string> order;
    postTask([&] {
        order.push_back("task 1");
        scheduleMicrotask([&] {
            order.push_back("microtask 1a");
            scheduleMicrotask([&] { order.push_back("microtask 1b"); });
        });
        throw std::runtime_error("task 1 fails");
    });
    postTask([&] {
        scheduleMicrotask([] { throw std::runtime_error("a microtask fails"); });
        scheduleMicrotask([&] { order.push_back("microtask 2"); });
        order.push_back("task 2");
    });
    std::thread([&] { postTask([&] { order.push_back("from a thread"); }); }).join();
    ASSERT_TRUE(pumpUntil([&] { return order.size() == 6; }));
    EXPECT_EQ(order,
        (std::vector<std::string> {
            "task 1", "microtask 1a", "microtask 1b", "task 2", "microtask 2", "from a thread"}));
}

TEST(EventLoop, TimersRunOnceUnlessCancelled)
{
    std::vector<int> fired;
    auto cancelled = Timer::run(1ms, [&] { fired.push_back(1); });
    auto kept = Timer::run(2ms, [&] { fired.push_back(2); });
    cancelled->cancel();
    ASSERT_TRUE(pumpUntil([&] { return !kept->isActive(); }));
    EXPECT_EQ(fired, std::vector<int> {2});
    EXPECT_FALSE(cancelled->isActive());
}

namespace {

Future<int> twice(Future<int> input)
{
    int const value = co_await input;
    co_return 2 * value;
}

Future<void> failing(Future<int> input)
{
    co_await input;
    throw std::runtime_error("after the await");
}

} // namespace

TEST(Future, CoroutinesResumeInAMicrotaskWithTheValueOrTheError)
{
    Completer<int> completer;
    Future<int> doubled = twice(completer.future());
    bool resumedInside = false;
    completer.complete(21);
    resumedInside = doubled.isCompleted();
    EXPECT_FALSE(resumedInside) << "complete() never runs a waiter itself";

    std::optional<int> value;
    doubled.then([&](int v) { value = v; });
    std::string error;
    failing(completer.future())
        .then([]() {},
            [&](std::exception_ptr e) {
                try {
                    std::rethrow_exception(e);
                } catch (std::exception const& x) {
                    error = x.what();
                }
            });
    ASSERT_TRUE(pumpUntil([&] { return value && !error.empty(); }));
    EXPECT_EQ(*value, 42);
    EXPECT_EQ(error, "after the await");
    EXPECT_THROW(completer.complete(1), StateError);
}

TEST(Future, AValueGoesToItsOnlyAwaiterWithoutACopyAndIsCopiedForASharedFuture)
{
    auto completed = [] {
        Completer<Counted> completer;
        completer.complete(Counted {});
        return completer.future();
    };
    std::optional<int> alone, shared;
    copiesSeen(completed()).then([&](int copies) { alone = copies; });
    Future<Counted> kept = completed();
    copiesSeen(kept).then([&](int copies) { shared = copies; });
    ASSERT_TRUE(pumpUntil([&] { return alone && shared; }));
    EXPECT_EQ(*alone, 0) << "a frame-sized result is not copied on its way";
    EXPECT_EQ(*shared, 1);
    bool seen = false;
    kept.then([&](Counted const& value) { seen = value.copies == 0; });
    ASSERT_TRUE(pumpUntil([&] { return seen; })) << "the shared value is still there";
}

TEST(Stream, BroadcastDeliversLaterInOrderToTheListenersOfTheMoment)
{
    StreamController<int> controller;
    controller.add(0); // nobody listens: dropped
    std::vector<std::string> seen;
    auto first = controller.stream().listen([&](int e) { seen.push_back("first " + std::to_string(e)); });
    controller.stream().listen([&](int e) {
        seen.push_back("second " + std::to_string(e));
        if (e == 1)
            throw std::runtime_error("a listener fails");
    });
    controller.add(1);
    controller.add(2);
    EXPECT_TRUE(seen.empty()) << "delivery waits for a later turn";
    first.cancel(); // also withdraws events added but not yet delivered
    controller.add(3);
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen, (std::vector<std::string> {"second 1", "second 2", "second 3"}));
}
