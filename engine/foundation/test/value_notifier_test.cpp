#include "engine/foundation/value_notifier.hpp"

#include <optional>

#include <gtest/gtest.h>

namespace inkvane {
namespace {

// A record without equality, like the tool option records.
struct Record {
    int field = 0;
};

TEST(ValueNotifier, NotifiesOnlyWhenTheValueChanges)
{
    ValueNotifier<std::optional<int>> notifier(std::nullopt);
    int calls = 0;
    notifier.addListener([&] { ++calls; });
    notifier.setValue(std::nullopt);
    EXPECT_EQ(calls, 0);
    notifier.setValue(3);
    notifier.setValue(3);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(notifier.value(), 3);
    notifier.setValue(std::nullopt);
    EXPECT_EQ(calls, 2);
}

TEST(ValueNotifier, RecordsWithoutEqualityNotifyOnEveryWrite)
{
    ValueNotifier<Record> notifier(Record {});
    int calls = 0;
    notifier.addListener([&] { ++calls; });
    notifier.setValue(notifier.value());
    notifier.setValue(Record {});
    EXPECT_EQ(calls, 2);
}

} // namespace
} // namespace inkvane
