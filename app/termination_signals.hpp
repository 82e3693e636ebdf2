#pragma once

namespace inkvane {

// From now on SIGTERM, SIGINT and SIGHUP end the program from its main loop as its exit button does: the input the X
// server sent before the signal is handled, then the exit tasks run (a screenshot being written is removed), the log
// is flushed and the status is 0. A second such signal ends it at once. Call before the main loop runs.
void endOnTerminationSignals();

} // namespace inkvane
