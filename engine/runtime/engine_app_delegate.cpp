#include "engine/runtime/engine_app_delegate.hpp"

#include "platform/system/exit_tasks.hpp"

#include <cstdio>
#include <unistd.h>

namespace inkvane {

void exitProcess(int status)
{
    system::runExitTasks();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

} // namespace inkvane
