#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

// The program starts the engine "project", which loads the bundle's application library; without the entry point
// there it says so on standard error and keeps running without windows.
TEST(Host, StartsTheEngineWhichSaysWhenTheApplicationHasNoEntryPoint)
{
    if (void* app = dlopen(APP_LIBRARY, RTLD_NOW | RTLD_LOCAL); app && dlsym(app, "_ZN7inkvane4mainEv"))
        GTEST_SKIP() << "the application library has its entry point";
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(err[1], STDERR_FILENO);
        close(err[0]);
        unsetenv("DISPLAY");
        execl(INKVANE_PROGRAM, "inkvane", nullptr);
        _exit(127);
    }
    close(err[1]);
    std::string line;
    char c;
    while (read(err[0], &c, 1) == 1 && c != '\n')
        line += c;
    close(err[0]);
    // Still running: the program ends only when the application ends it.
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0);
    kill(child, SIGTERM);
    waitpid(child, &status, 0);
    EXPECT_EQ(line, std::string("Engine \"project\": the application library ") + APP_LIBRARY
            + " has no entry point main (void inkvane::main())");
}
