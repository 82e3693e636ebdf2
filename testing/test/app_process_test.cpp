#include "testing/app_process.hpp"
#include "testing/temporary_folder.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sys/stat.h>

using inkvane::testing::AppProcess;
using inkvane::testing::TemporaryFolder;

// A program that will not end when asked (stuck in a handler, say) is ended all the same when its process object
// goes, instead of holding the test until the test's time is up.
TEST(AppProcess, AProgramThatIgnoresTheRequestToEndIsEndedAllTheSame)
{
    TemporaryFolder folder;
    auto const program = folder.path() / "stubborn";
    {
        std::ofstream script(program);
        script << "#!/bin/sh\ntrap '' TERM\necho ready\nwhile :; do sleep 1; done\n";
    }
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    pid_t pid = -1;
    {
        AppProcess app(program, folder.path());
        ASSERT_TRUE(app.waitForLine("ready")) << app.output();
        pid = app.pid();
    }
    // Reaped: no process of that number is left, not even a zombie.
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}
