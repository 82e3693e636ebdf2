#include "engine/runtime/engine.hpp"
#include "engine/runtime/engine_app_delegate.hpp"

#include "engine/foundation/event_loop.hpp"

#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace inkvane;

TEST(Engine, RunsTheEntryPointOfItsLibraryOnTheUiLoop)
{
    Engine engine("project", ENTRY_LIBRARY);
    EXPECT_EQ(engine.name(), "project");
    ASSERT_TRUE(engine.run());
    void* library = dlopen(ENTRY_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    auto* runs = static_cast<int*>(dlsym(library, "entryRuns"));
    ASSERT_NE(runs, nullptr);
    EXPECT_EQ(*runs, 0); // not yet: it runs in a turn of the loop
    ASSERT_TRUE(pumpUntil([&] { return *runs == 1; }));
}

TEST(Engine, SaysWhyItCannotRunALibrary)
{
    struct Case {
        std::string path;
        char const* expected;
    };
    Case const cases[] = {
        {"/nonexistent/libApp.so", "cannot load the application library /nonexistent/libApp.so"},
        // A library without the entry point: the engine's own.
        {Engine::libraryDirectory() + "/libengine.so", "has no entry point main"},
    };
    for (auto const& c : cases) {
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(Engine("project", c.path).run());
        std::string const err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Engine \"project\": "), std::string::npos) << err;
        EXPECT_NE(err.find(c.expected), std::string::npos) << err;
    }
    EXPECT_EQ(Engine("project").libraryPath(), Engine::libraryDirectory() + "/libApp.so");
}

TEST(Engine, ExitingFlushesOutputAndEndsWithTheStatus)
{
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        std::fputs("unflushed line", stdout);
        exitProcess(0);
    }
    close(out[1]);
    std::string text;
    char buffer[64];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(text, "unflushed line");
}
