#pragma once

#include <cstdint>
#include <functional>

// The server's reports of display changes on the shared connection: RandR's (screen size, CRTCs, outputs), a change
// of the root window's size or configuration (which the monitor tools cause), and a change of the resources that
// carry Xft.dpi. Monitors that a client sets or deletes by themselves send no event, so a watcher also has to ask
// again from time to time.
namespace inkvane::x11 {

// Calls onChange on the main thread after each such report. 0 when headless.
std::uint64_t watchDisplayChanges(std::function<void()> onChange);
void unwatchDisplayChanges(std::uint64_t id);

} // namespace inkvane::x11
