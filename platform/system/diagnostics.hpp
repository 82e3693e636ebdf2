#pragma once

#include <string_view>

// Our own diagnostics, apart from the system's log lines: off unless INKVANE_DEBUG names their topic (a
// comma-separated list such as "capture,x11", or "all"). Each goes to standard error as one line, "[topic] text".
namespace inkvane::system {

bool diagnosticsOn(std::string_view topic);

// Writes the line when the topic is on. Thread-safe.
void diagnose(std::string_view topic, std::string_view text);

} // namespace inkvane::system
