#include "logic/widgets/size_interceptor.hpp"

#include "engine/foundation/event_loop.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/test/widget_tester.hpp"

#include <gtest/gtest.h>

namespace inkvane {
namespace {

WidgetRef sized(double width, double height, std::vector<Size>& reports, int tag, std::vector<int>& tags)
{
    return make<UnconstrainedBox>(
        make<SizeInterceptor>(make<SizedBox>(width, height), [&reports, &tags, tag](Size size) {
            reports.push_back(size);
            tags.push_back(tag);
        }));
}

// One report follows a burst of layouts, after them, with the size of the first layout and through the callback of
// the latest widget.
TEST(SizeInterceptor, ReportsTheFirstSizeOfABurstOnceThroughTheLatestCallback)
{
    std::vector<Size> reports;
    std::vector<int> tags;
    bool drained = false;
    std::unique_ptr<testing::WidgetTester> tester;
    postTask([&] {
        tester = std::make_unique<testing::WidgetTester>(sized(412.3, 48.5, reports, 1, tags));
        EXPECT_TRUE(reports.empty()) << "reported inside the layout";
        tester->pumpWidget(sized(100, 20, reports, 2, tags));
        scheduleMicrotask([&] { drained = true; });
    });
    ASSERT_TRUE(pumpUntil([&] { return drained; }));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].width, 412.3);
    EXPECT_EQ(reports[0].height, 48.5);
    EXPECT_EQ(tags, std::vector<int> {2});
}

} // namespace
} // namespace inkvane
