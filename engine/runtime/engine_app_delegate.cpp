#include "engine/runtime/engine_app_delegate.hpp"

#include <cstdio>
#include <unistd.h>

namespace inkvane {

void exitProcess(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

} // namespace inkvane
