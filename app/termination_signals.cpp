#include "app/termination_signals.hpp"

#include "engine/runtime/engine_app_delegate.hpp"
#include "platform/dispatch/run_loop.hpp"
#include "platform/x11/connection.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace inkvane {

namespace {

// The write end of the pipe the handler wakes the main loop through.
int g_signalled = -1;

void handleSignal(int)
{
    int const saved = errno;
    char const byte = 1;
    [[maybe_unused]] auto written = ::write(g_signalled, &byte, 1);
    errno = saved;
}

// On the main loop, behind the work queued before the signal.
void endAsTheExitButtonDoes()
{
    // A round trip brings in every event the server sent before it; what handling them queues runs before the end.
    if (auto* connection = x11::Connection::shared()) {
        connection->sync();
        connection->dispatchQueued();
    }
    dispatch::mainAsync([] { exitProcess(0); });
}

} // namespace

void endOnTerminationSignals()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_signalled = ends[1];
    auto readSignals = [fd = ends[0]] {
        char bytes[16];
        while (::read(fd, bytes, sizeof bytes) > 0) {}
        dispatch::mainAsync(endAsTheExitButtonDoes);
    };
    dispatch::addPollSource({.fd = ends[0], .read = std::move(readSignals)});
    struct sigaction action {};
    action.sa_handler = handleSignal;
    // The second signal finds the default action back: a program that does not end when asked can still be ended.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int const signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

} // namespace inkvane
