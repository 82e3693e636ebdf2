#pragma once

#include <chrono>
#include <string_view>

namespace inkvane {

// The most a line of the main thread waits in the buffer while the program is busy. Over two frames of 60 Hz: while
// the pointer draws, the loop turns once a frame, and a write every other frame halves the wake-ups of the reader.
inline constexpr std::chrono::milliseconds kMainLineGap {50};

// Writes one line of the program's log to standard output; lines from several threads never interleave. Lines of
// other threads are flushed at once. The main thread's are flushed when its run loop next waits once half of
// kMainLineGap has passed since its last write, else at the gap's end (the loop then wakes for them), and by the
// process's exits: a reader that waits for a line sees it at most kMainLineGap after the program printed it.
void printLine(std::string_view line);

} // namespace inkvane
