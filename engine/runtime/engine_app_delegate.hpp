#pragma once

#include "platform/appkit/application.hpp"

// The engine's application delegate, which a host program's delegate derives from.
namespace inkvane {

class EngineAppDelegate : public appkit::ApplicationDelegate {};

// Ends the process at once with status: the exit tasks run (files being written are removed), standard output and
// error are flushed, nothing else is torn down (native libraries' threads may still be running, so no static
// destructors run either).
[[noreturn]] void exitProcess(int status);

} // namespace inkvane
