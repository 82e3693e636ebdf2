#include "platform/dispatch/queue.hpp"
#include "platform/dispatch/run_loop.hpp"
#include "platform/dispatch/semaphore.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
namespace dispatch = inkvane::dispatch;

TEST(RunLoop, MainQueueRunsInPostingOrderOnTheMainThread)
{
    std::vector<int> order;
    bool allOnMain = true;
    for (int i = 0; i < 5; ++i) {
        dispatch::mainAsync([&, i] {
            allOnMain = allOnMain && dispatch::isMainThread();
            order.push_back(i);
        });
    }
    // A task posted while one runs goes after the work already queued.
    dispatch::mainAsync([&] { dispatch::mainAsync([&] { order.push_back(99); }); });
    dispatch::mainAsync([&] { order.push_back(5); });
    ASSERT_TRUE(dispatch::runUntil([&] { return order.size() == 7; }, 5s));
    EXPECT_EQ(order, (std::vector<int> {0, 1, 2, 3, 4, 5, 99}));
    EXPECT_TRUE(allOnMain);
}

TEST(RunLoop, PostsFromOtherThreadsKeepEachThreadsOrder)
{
    constexpr int kThreads = 4, kEach = 200;
    std::vector<std::vector<int>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            EXPECT_FALSE(dispatch::isMainThread());
            for (int i = 0; i < kEach; ++i)
                dispatch::mainAsync([&, t, i] { seen[t].push_back(i); });
        });
    }
    for (auto& th : threads)
        th.join();
    ASSERT_TRUE(dispatch::runUntil(
        [&] {
            for (auto const& s : seen)
                if (s.size() != kEach)
                    return false;
            return true;
        },
        5s));
    for (auto const& s : seen) {
        for (int i = 0; i < kEach; ++i)
            ASSERT_EQ(s[i], i);
    }
}

TEST(RunLoop, DelayedTasksRunByDeadlineThenPostingOrder)
{
    std::vector<int> order;
    // Each delay runs from its own post, so the later posts fall due first only when the test was not held up for
    // 20 ms between them, as it may be on a loaded machine; such a round says nothing and is run again.
    for (int round = 0; round < 20; ++round) {
        order.clear();
        auto const start = std::chrono::steady_clock::now();
        dispatch::mainAfter(30ms, [&] { order.push_back(3); });
        dispatch::mainAfter(10ms, [&] { order.push_back(1); });
        dispatch::mainAfter(10ms, [&] { order.push_back(2); });
        auto const posted = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(dispatch::runUntil([&] { return order.size() == 3; }, 5s));
        EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
        if (posted < 20ms)
            break;
    }
    EXPECT_EQ(order, (std::vector<int> {1, 2, 3}));
}

TEST(RunLoop, ATimerThatFallsDueWhileTheLoopIsBusyRunsAfterTheTasksPostedBeforeIt)
{
    // A task posts work and a delayed task, then keeps the loop past the delay: the work still runs first.
    std::vector<char> order;
    dispatch::mainAsync([&] {
        dispatch::mainAsync([&] { order.push_back('w'); });
        dispatch::mainAfter(1ms, [&] { order.push_back('t'); });
        auto const busyUntil = std::chrono::steady_clock::now() + 20ms;
        while (std::chrono::steady_clock::now() < busyUntil) {}
    });
    ASSERT_TRUE(dispatch::runUntil([&] { return order.size() == 2; }, 5s));
    EXPECT_EQ(order, (std::vector<char> {'w', 't'}));
}

TEST(RunLoop, AWithdrawnTimerNeitherRunsNorWakesTheLoop)
{
    // One turn that waits as long as it must: had the withdrawn timer woken it, the live one would not have run yet.
    auto const withdrawn = std::make_shared<std::atomic<bool>>(false);
    std::vector<char> ran;
    dispatch::mainAfter(
        5ms, [&] { ran.push_back('w'); }, withdrawn);
    dispatch::mainAfter(30ms, [&] { ran.push_back('l'); });
    *withdrawn = true;
    dispatch::runOnce(5s);
    EXPECT_EQ(ran, (std::vector<char> {'l'}));
}

TEST(RunLoop, ASleepingLoopWakesWhenASourceHasWorkDue)
{
    // One turn that waits as long as it must: the source's work falls due before the timer, and the loop wakes for it
    // without a timer of the source's own; a source with nothing due shortens no wait.
    using Clock = std::chrono::steady_clock;
    auto const due = Clock::now() + 20ms;
    bool done = false;
    auto const idle = dispatch::addPollSource({.wakeBy = [] { return std::optional<Clock::time_point>(); }});
    auto const runDueWork = [&] {
        if (done || Clock::now() < due)
            return false;
        done = true;
        return true;
    };
    auto const source = dispatch::addPollSource(
        {.drain = runDueWork, .wakeBy = [&] { return done ? std::nullopt : std::optional(due); }});
    auto const withdrawn = std::make_shared<std::atomic<bool>>(false);
    bool timer = false;
    dispatch::mainAfter(
        2s, [&] { timer = true; }, withdrawn);
    dispatch::runOnce(0ms); // the wake-up that adding a source brings
    dispatch::runOnce(5s);
    dispatch::removePollSource(source);
    dispatch::removePollSource(idle);
    *withdrawn = true;
    EXPECT_TRUE(done);
    EXPECT_FALSE(timer) << "the loop slept past the source's work";
}

TEST(RunLoop, NestedLoopsServeTheMainQueueAndExceptionsDoNotStopIt)
{
    bool inner = false, after = false;
    dispatch::mainAsync([&] {
        dispatch::mainAsync([] { throw std::runtime_error("task failure"); });
        dispatch::mainAsync([&] { inner = true; });
        EXPECT_TRUE(dispatch::runUntil([&] { return inner; }, 5s));
    });
    dispatch::mainAsync([&] { after = true; });
    EXPECT_TRUE(dispatch::runUntil([&] { return after; }, 5s));
    EXPECT_TRUE(inner);
}

TEST(RunLoop, ANestedLoopRunsWhatWasQueuedBeforeItsOwnPosts)
{
    // A task that runs a modal loop must not let later posts overtake the tasks queued behind it.
    std::vector<char> order;
    dispatch::mainAsync([&] {
        order.push_back('a');
        dispatch::mainAsync([&] { order.push_back('c'); });
        EXPECT_TRUE(dispatch::runUntil([&] { return order.back() == 'c'; }, 5s));
    });
    dispatch::mainAsync([&] { order.push_back('b'); });
    ASSERT_TRUE(dispatch::runUntil([&] { return order.size() == 3; }, 5s));
    EXPECT_EQ(order, (std::vector<char> {'a', 'b', 'c'}));
}

// Another thread's mainSync waits for the main thread while it runs its loop, and never for a loop that does not run:
// the task is then not run, not now and not later.
TEST(RunLoop, MainSyncRunsOnTheRunningLoopAndGivesUpWithoutOne)
{
    std::atomic<int> result {-1};
    bool ranOnMain = false;
    std::thread caller;
    dispatch::mainAsync([&] {
        caller = std::thread([&] { result = dispatch::mainSync([&] { ranOnMain = dispatch::isMainThread(); }); });
    });
    ASSERT_TRUE(dispatch::runUntil([&] { return result != -1; }, 5s));
    caller.join();
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(ranOnMain);

    bool ran = false;
    std::thread([&] { result = dispatch::mainSync([&] { ran = true; }); }).join();
    EXPECT_EQ(result, 0);
    dispatch::runUntil([] { return false; }, 20ms);
    EXPECT_FALSE(ran);
}

TEST(RunLoop, RunUntilReportsATimeOut)
{
    EXPECT_FALSE(dispatch::runUntil([] { return false; }, 20ms));
}

TEST(Queues, GlobalAndSerialQueuesRunOffTheMainThread)
{
    dispatch::Semaphore done;
    std::atomic<bool> offMain {true};
    for (int i = 0; i < 8; ++i) {
        dispatch::globalAsync(dispatch::QualityOfService::userInitiated, [&] {
            offMain = offMain && !dispatch::isMainThread();
            done.signal();
        });
    }
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(done.wait(5s));

    std::vector<int> order;
    {
        dispatch::SerialQueue queue("com.inkvane.test");
        for (int i = 0; i < 100; ++i)
            queue.async([&, i] {
                offMain = offMain && !dispatch::isMainThread();
                order.push_back(i);
            });
    } // the destructor runs what is queued
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_TRUE(offMain);
}

TEST(Queues, ASerialQueueReleasedByItsOwnTaskRunsWhatIsQueued)
{
    // A task may drop the last reference to its own queue (a stream released on its sample queue).
    auto queue = std::make_shared<dispatch::SerialQueue>("com.inkvane.test");
    dispatch::Semaphore released, ranAfter;
    queue->async([&released, last = queue]() mutable {
        released.wait();
        last.reset();
    });
    queue->async([&ranAfter] { ranAfter.signal(); });
    queue.reset();
    released.signal();
    EXPECT_TRUE(ranAfter.wait(5s));
}

TEST(Semaphore, CountsAndTimesOut)
{
    dispatch::Semaphore s(1);
    EXPECT_TRUE(s.wait(0ms));
    EXPECT_FALSE(s.wait(10ms));
    std::thread([&] {
        s.signal();
        s.signal();
    }).join();
    EXPECT_TRUE(s.wait(0ms));
    EXPECT_TRUE(s.wait(0ms));
    EXPECT_FALSE(s.wait(0ms));
}

TEST(Queues, TasksThatWaitOnLaterTasksAllFinish)
{
    // Each task waits for the one queued after it, so every waiting task holds a worker until the last one runs:
    // more of them than the pool's usual workers must not starve it.
    constexpr int kTasks = 24;
    std::vector<std::unique_ptr<dispatch::Semaphore>> ran;
    for (int i = 0; i <= kTasks; ++i)
        ran.push_back(std::make_unique<dispatch::Semaphore>());
    dispatch::Semaphore finished;
    for (int i = 0; i < kTasks; ++i) {
        dispatch::globalAsync(dispatch::QualityOfService::defaultClass, [&, i] {
            if (i + 1 < kTasks)
                ran[i + 1]->wait();
            ran[i]->signal(); // for the task before this one
            finished.signal();
        });
    }
    for (int i = 0; i < kTasks; ++i)
        ASSERT_TRUE(finished.wait(10s)) << i << " of " << kTasks << " tasks finished";
}

TEST(RunLoop, HeldDescriptorsAreReadOnlyOnceTheHoldEndsAndThenWithoutWaitingMore)
{
    using Clock = std::chrono::steady_clock;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    auto const until = Clock::now() + 30ms;
    int reads = 0;
    auto const readByte = [&] {
        char byte;
        if (read(fds[0], &byte, 1) == 1)
            ++reads;
    };
    auto const source = dispatch::addPollSource(
        {.fd = fds[0], .read = readByte, .holdInputUntil = [&] { return std::optional(until); }});
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    dispatch::runOnce(0ms); // the wake-up that adding a source brings
    if (Clock::now() < until) {
        EXPECT_EQ(reads, 0) << "read while held";
    }
    // Readable all along, the descriptor is read as soon as the hold ends: the loop sleeps until then, not until its
    // limit, and does not need a turn more to see it.
    dispatch::runOnce(5s);
    auto const woke = Clock::now();
    dispatch::removePollSource(source);
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(reads, 1);
    EXPECT_GE(woke, until);
    EXPECT_LT(woke, until + 2s);
}
