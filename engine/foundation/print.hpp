#pragma once

#include <string_view>

namespace inkvane {

// Writes one line of the program's log to standard output and flushes it, so that lines from several threads never
// interleave and nothing is lost when the process ends abruptly.
void printLine(std::string_view line);

} // namespace inkvane
