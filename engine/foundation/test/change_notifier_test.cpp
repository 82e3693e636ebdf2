#include "engine/foundation/change_notifier.hpp"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace inkvane {
namespace {

TEST(ChangeNotifier, CallsListenersInOrderUntilRemoved)
{
    ChangeNotifier notifier;
    std::string calls;
    auto a = notifier.addListener([&] { calls += 'a'; });
    notifier.addListener([&] { calls += 'b'; });
    notifier.notifyListeners();
    notifier.removeListener(a);
    notifier.removeListener(12345);
    notifier.notifyListeners();
    EXPECT_EQ(calls, "abb");
}

TEST(ChangeNotifier, ChangesDuringNotificationTakeEffectSafely)
{
    ChangeNotifier notifier;
    std::string calls;
    ChangeNotifier::ListenerId self = 0, c = 0;
    notifier.addListener([&] { calls += 'a'; });
    self = notifier.addListener([&] {
        calls += 'b';
        notifier.removeListener(self); // destroys this very callback
        notifier.removeListener(c);
        notifier.addListener([&] { calls += 'n'; });
    });
    c = notifier.addListener([&] { calls += 'c'; });
    notifier.notifyListeners();
    EXPECT_EQ(calls, "ab"); // c removed before its turn; n added during the round
    notifier.notifyListeners();
    EXPECT_EQ(calls, "aban");
}

TEST(ChangeNotifier, AThrowingListenerDoesNotStopTheOthers)
{
    ChangeNotifier notifier;
    int calls = 0;
    notifier.addListener([] { throw std::runtime_error("listener failed"); });
    notifier.addListener([&] { ++calls; });
    testing::internal::CaptureStderr();
    notifier.notifyListeners();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(calls, 1);
    EXPECT_NE(err.find("listener failed"), std::string::npos);
}

} // namespace
} // namespace inkvane
