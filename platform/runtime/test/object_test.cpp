#include "platform/runtime/object.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace inkvane::runtime;

namespace {

std::vector<std::string> g_calls;

void original(Object&, Message const&) { g_calls.push_back("original"); }

void replacement(Object& self, Message const& m)
{
    g_calls.push_back("replacement");
    self.send("replacement:", m); // runs the original after the exchange
}

} // namespace

TEST(Runtime, ExchangedMethodsApplyToSubclassesAndCanReachTheOriginal)
{
    auto& base = Class::define("TestBase");
    auto& sub = Class::define("TestSub", &base);
    EXPECT_EQ(&Class::define("TestSub"), &sub);
    EXPECT_EQ(Class::named("TestSub"), &sub);
    EXPECT_EQ(Class::named("Missing"), nullptr);
    base.addMethod("show:", original);
    base.addMethod("replacement:", replacement);

    EXPECT_FALSE(base.exchangeImplementations("show:", "missing:"));
    EXPECT_TRUE(base.exchangeImplementations("show:", "replacement:"));
    Object object(sub);
    EXPECT_TRUE(object.isKindOf(base));
    EXPECT_FALSE(Object(base).isKindOf(sub));
    EXPECT_TRUE(object.respondsTo("show:"));
    EXPECT_FALSE(object.respondsTo("hide:"));
    EXPECT_TRUE(object.send("show:", {}));
    EXPECT_FALSE(object.send("hide:", {}));
    EXPECT_EQ(g_calls, (std::vector<std::string> {"replacement", "original"}));

    // Two slots with one implementation are not exchanged.
    base.addMethod("same1:", original);
    base.addMethod("same2:", original);
    EXPECT_FALSE(base.exchangeImplementations("same1:", "same2:"));
    EXPECT_FALSE(object.valueForKey("anything").has_value());
}
