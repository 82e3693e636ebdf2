#include "engine/foundation/print.hpp"

#include "platform/dispatch/run_loop.hpp"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

using namespace inkvane;
using namespace std::chrono_literals;

namespace {

// Standard output goes into a pipe for the test's lifetime; read() returns what has reached it so far.
class StdoutPipe {
public:
    StdoutPipe()
    {
        std::fflush(stdout);
        EXPECT_EQ(pipe2(m_fds, O_NONBLOCK | O_CLOEXEC), 0);
        m_saved = dup(STDOUT_FILENO);
        dup2(m_fds[1], STDOUT_FILENO);
    }
    ~StdoutPipe()
    {
        std::fflush(stdout);
        dup2(m_saved, STDOUT_FILENO);
        close(m_saved);
        close(m_fds[0]);
        close(m_fds[1]);
    }
    std::string read()
    {
        std::string out;
        char buffer[4096];
        for (ssize_t n; (n = ::read(m_fds[0], buffer, sizeof buffer)) > 0;)
            out.append(buffer, static_cast<std::size_t>(n));
        return out;
    }

private:
    int m_fds[2] {-1, -1};
    int m_saved = -1;
};

} // namespace

TEST(PrintLine, LinesAreOutWhenTheLoopWaitsOrAtOnceFromOtherThreadsAndNeverInterleave)
{
    StdoutPipe out;
    // After a quiet gap the main thread's lines are out when the loop waits.
    dispatch::runUntil([] { return false; }, kMainLineGap);
    printLine("first");
    printLine("second");
    dispatch::runOnce(0ms);
    EXPECT_EQ(out.read(), "first\nsecond\n");

    // Lines printed within half the gap after a write wait for its end, and the loop wakes for them.
    auto const written = std::chrono::steady_clock::now();
    printLine("third");
    dispatch::runOnce(0ms);
    std::string const early = out.read();
    if (std::chrono::steady_clock::now() - written < kMainLineGap / 2) {
        EXPECT_EQ(early, "");
    }
    std::string late = early;
    EXPECT_TRUE(dispatch::runUntil([&] { return (late += out.read()) == "third\n"; }, 5s)) << late;

    std::thread([] { printLine("from a worker"); }).join();
    EXPECT_EQ(out.read(), "from a worker\n");

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                printLine("thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    for (int i = 0; i < 200; ++i)
        printLine("main line " + std::to_string(i));
    for (auto& thread : threads)
        thread.join();
    std::string all;
    auto const count = [&] { return std::count(all.begin(), all.end(), '\n'); };
    EXPECT_TRUE(dispatch::runUntil([&] { return (all += out.read(), count() >= 5 * 200); }, 5s)) << count();
    int lines = 0;
    for (std::size_t start = 0; start < all.size(); ++lines) {
        std::size_t const end = all.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        std::string const line = all.substr(start, end - start);
        EXPECT_TRUE(line.starts_with("main line ") || line.starts_with("thread ")) << line;
        EXPECT_EQ(line.find("line", line.find("line") + 1), std::string::npos) << line;
        start = end + 1;
    }
    EXPECT_EQ(lines, 5 * 200);
}
