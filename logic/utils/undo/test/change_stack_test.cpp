#include "logic/utils/undo/change_stack.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace inkvane {
namespace {

// A stack of int changes over a log of what ran: "+v" for an execute, "-v" for an undo with old value v.
struct Recorder {
    ChangeStack<int> stack;
    std::vector<std::string> log;

    void add(int v)
    {
        stack.add({[this, v] { log.push_back("+" + std::to_string(v)); }, v,
            [this](int const& old) { log.push_back("-" + std::to_string(old)); }});
    }
};

TEST(ChangeStack, EmptyStackDoesNothing)
{
    Recorder r;
    EXPECT_FALSE(r.stack.canUndo());
    EXPECT_FALSE(r.stack.canRedo());
    r.stack.undo();
    r.stack.redo();
    EXPECT_TRUE(r.log.empty());
}

TEST(ChangeStack, UndoAndRedoMoveGroupsInOrder)
{
    Recorder r;
    r.add(1);
    EXPECT_EQ(r.log, (std::vector<std::string> {"+1"})) << "add executes once, at once";
    r.add(2);
    r.stack.undo();
    EXPECT_EQ(r.log.back(), "-2");
    EXPECT_TRUE(r.stack.canRedo());
    r.stack.undo();
    EXPECT_EQ(r.log.back(), "-1");
    EXPECT_FALSE(r.stack.canUndo());
    r.stack.redo();
    EXPECT_EQ(r.log.back(), "+1") << "the most recently undone comes back first";
    r.stack.redo();
    EXPECT_EQ(r.log.back(), "+2");
    EXPECT_FALSE(r.stack.canRedo());

    r.stack.undo();
    r.add(3);
    EXPECT_FALSE(r.stack.canRedo()) << "a new change forgets what could be redone";
}

TEST(ChangeStack, KeepsAtMost201Groups)
{
    Recorder r;
    for (int i = 0; i < 205; ++i)
        r.add(i);
    r.log.clear();
    int undone = 0;
    while (r.stack.canUndo()) {
        r.stack.undo();
        ++undone;
    }
    EXPECT_EQ(undone, 201);
    EXPECT_EQ(r.log.back(), "-4") << "the four oldest changes are gone";
    r.stack.undo();
    EXPECT_EQ(r.log.size(), 201u);
    EXPECT_EQ(r.stack.redos().size(), 201u);
}

} // namespace
} // namespace inkvane
