#pragma once

#include <cstdint>
#include <functional>

// RandR's own reports of display changes (screen size, CRTCs, outputs) on the shared connection. Monitors that a
// client sets or deletes send no event, so a watcher also has to ask again from time to time.
namespace inkvane::x11 {

// Calls onChange on the main thread after each RandR change report. 0 when headless or without RandR.
std::uint64_t watchDisplayChanges(std::function<void()> onChange);
void unwatchDisplayChanges(std::uint64_t id);

} // namespace inkvane::x11
