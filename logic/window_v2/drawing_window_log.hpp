#pragma once

#include <initializer_list>
#include <string_view>

// The overlay windows' log lines, each with their tag "[DrawingWindow] ".
namespace inkvane::drawing_window {

// One line of parts, built in one buffer kept from line to line: every pointer move logs two, and the builds of its
// frame two more.
void logParts(std::initializer_list<std::string_view> parts);

inline void log(std::string_view line) { logParts({line}); }

} // namespace inkvane::drawing_window
