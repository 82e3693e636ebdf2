#include "engine/foundation/event_loop.hpp"
#include "engine/foundation/test/copy_counting.hpp"
#include "engine/runtime/background_worker.hpp"
#include "engine/runtime/dynamic_library.hpp"
#include "engine/runtime/native_callable.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace inkvane;
using inkvane::testing::copiesSeen;
using inkvane::testing::Counted;

TEST(NativeCallable, CallsFromAnyThreadOnlyPostAndArgumentsAreCopiedInsideTheCall)
{
    std::vector<std::string> received;
    auto listener = NativeCallable<void(char const*, int)>::capturing([&](char const* text, int n) -> Task {
        std::string copy(text);
        return [&received, copy, n] { received.push_back(copy + std::to_string(n)); };
    });
    auto* call = listener->nativeFunction();
    std::thread([call] {
        for (int i = 0; i < 3; ++i) {
            char buffer[8];
            std::strcpy(buffer, "t");
            call(buffer, i);
            std::strcpy(buffer, "gone"); // the caller's memory changes as soon as the call returns
        }
    }).join();
    EXPECT_TRUE(received.empty());
    ASSERT_TRUE(pumpUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received, (std::vector<std::string> {"t0", "t1", "t2"}));
}

TEST(NativeCallable, ClosingDropsPendingCallsAndFreesThePointer)
{
    using Callable = NativeCallable<void(int)>;
    std::vector<int> seen;
    auto first = Callable::listener([&](int v) { seen.push_back(v); });
    auto* pointer = first->nativeFunction();
    pointer(1);
    first->close();
    pointer(2); // a closed pointer is ignored

    // Every pointer of the signature can be in use at once, but not one more.
    std::vector<std::unique_ptr<Callable>> open;
    for (std::size_t i = 0; i < Callable::kSlots; ++i)
        open.push_back(Callable::listener([&](int v) { seen.push_back(100 + v); }));
    EXPECT_THROW(Callable::listener([](int) {}), StateError);
    EXPECT_EQ(open.front()->nativeFunction(), pointer) << "the freed pointer was handed out again";
    open.front()->nativeFunction()(3);
    ASSERT_TRUE(pumpUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, std::vector<int> {103});
}

// Calls of a listener, of a capturing callable and tasks posted between them run in the order they were made, each
// body with its own arguments; a closed listener's calls drop out of the sequence without moving the others.
TEST(NativeCallable, BodiesRunInTheOrderOfTheCallsAmongOtherTasks)
{
    using Callable = NativeCallable<void(std::int64_t, int, double)>;
    struct Case {
        char const* name;
        std::string steps; // l: call the listener, c: call the capturing one, p: post a task, x: close the listener
        std::string expected;
    };
    Case const cases[] = {
        {"listener alone", "lll", "l0l1l2"},
        {"tasks between calls", "lplpc", "l0p1l2p3c4"},
        {"both kinds alternating", "clclc", "c0l1c2l3c4"},
        {"closed with calls pending", "lcplxlc", "c1p2c6"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string seen;
        auto record = [&seen](char kind, std::int64_t i, int twice, double half) {
            EXPECT_EQ(twice, 2 * i);
            EXPECT_EQ(half, i / 2.0);
            seen += kind + std::to_string(i);
        };
        auto listener
            = Callable::listener([&](std::int64_t i, int twice, double half) { record('l', i, twice, half); });
        auto capturing = Callable::capturing([&](std::int64_t i, int twice, double half) -> Task {
            return [&, i, twice, half] { record('c', i, twice, half); };
        });
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            auto const n = static_cast<std::int64_t>(i);
            switch (c.steps[i]) {
            case 'l': listener->nativeFunction()(n, int(2 * n), n / 2.0); break;
            case 'c': capturing->nativeFunction()(n, int(2 * n), n / 2.0); break;
            case 'p': postTask([&seen, n] { seen += 'p' + std::to_string(n); }); break;
            case 'x': listener->close(); break;
            }
        }
        bool done = false;
        postTask([&] { done = true; });
        ASSERT_TRUE(pumpUntil([&] { return done; }));
        EXPECT_EQ(seen, c.expected);
    }
}

TEST(NativeFunction, MissingExportsAreLookedUpAgainAtEveryCall)
{
    auto library = DynamicLibrary::open("libc.so.6");
    ASSERT_TRUE(library);
    NativeFunction<std::size_t(char const*)> length {*library, "strlen"};
    EXPECT_EQ(length("four"), 4u);
    NativeFunction<int()> missing {*library, "inkvane_no_such_export"};
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            missing();
            ADD_FAILURE() << "called a missing export";
        } catch (ArgumentError const& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(
                "Invalid argument(s): Failed to lookup symbol 'inkvane_no_such_export': "))
                << e.what();
        }
    }
}

TEST(NativeFunction, AStatusOtherThanZeroIsAStateErrorNamingTheExport)
{
    auto library = DynamicLibrary::open("libc.so.6");
    ASSERT_TRUE(library);
    NativeFunction<int(int)> absolute {*library, "abs"};
    EXPECT_NO_THROW(callExpectingSuccess(absolute, 0));
    for (int status : {-1, 7}) {
        try {
            callExpectingSuccess(absolute, status);
            ADD_FAILURE() << "status " << status << " passed";
        } catch (StateError const& e) {
            EXPECT_EQ(std::string(e.what()), "Bad state: abs failed: " + std::to_string(std::abs(status)));
        }
    }
}

TEST(DynamicLibrary, PathsAndLoaderErrors)
{
    setExecutableDirectory("/opt/bundle/bin");
    EXPECT_EQ(expandLibraryPath("@executable_path/../Frameworks/libX.so"), "/opt/bundle/bin/../Frameworks/libX.so");
    EXPECT_EQ(expandLibraryPath("packages/x/linux/lib/libX.so"), "packages/x/linux/lib/libX.so");
    std::string error;
    EXPECT_FALSE(DynamicLibrary::open("@executable_path/libX.so", &error));
    EXPECT_NE(error.find("/opt/bundle/bin/libX.so"), std::string::npos) << error;
    setExecutableDirectory("");
    EXPECT_FALSE(executableDirectory().empty());
    EXPECT_EQ(DynamicLibrary::open("libc.so.6")->handle(), DynamicLibrary::open("libc.so.6")->handle());
}

TEST(BackgroundWorker, ResultsAndErrorsArriveOnTheUiLoop)
{
    auto const uiThread = std::this_thread::get_id();
    std::optional<std::thread::id> workerThread;
    std::optional<int> value;
    std::string error;
    runInBackground([&workerThread] {
        workerThread = std::this_thread::get_id();
        return 42;
    }).then([&](int v) { value = v; });
    runInBackground([]() -> int { throw std::runtime_error("worker failed"); })
        .then([](int) {},
            [&](std::exception_ptr e) {
                try {
                    std::rethrow_exception(e);
                } catch (std::runtime_error const& x) {
                    error = x.what();
                }
            });
    ASSERT_TRUE(pumpUntil([&] { return value && !error.empty(); }));
    EXPECT_EQ(*value, 42);
    EXPECT_NE(*workerThread, uiThread);
    EXPECT_EQ(error, "worker failed");
}

TEST(BackgroundWorker, AResultReachesItsOnlyAwaiterWithoutACopy)
{
    std::optional<int> copies;
    copiesSeen(runInBackground([] { return Counted {}; })).then([&](int n) { copies = n; });
    ASSERT_TRUE(pumpUntil([&] { return copies.has_value(); }));
    EXPECT_EQ(*copies, 0) << "a captured frame is not copied on its way to the UI loop";
}
