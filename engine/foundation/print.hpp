#pragma once

#include <string_view>

namespace inkvane {

// Writes one line of the program's log to standard output; lines from several threads never interleave. Lines of
// other threads are flushed at once, the main thread's before its run loop next waits (and by the process's exits),
// so a reader that waits for a line sees it as soon as the program waits for more work.
void printLine(std::string_view line);

} // namespace inkvane
