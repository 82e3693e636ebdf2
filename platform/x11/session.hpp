#pragma once

// Whether the process talks to an X server. The platform connects on first use when DISPLAY is set and the server
// answers; otherwise it runs headless for the rest of the process. Safe from any thread.
namespace inkvane::x11 {

bool hasDisplay();
// Makes the process headless even with DISPLAY set; call before the platform's first use (unit tests do).
void forceHeadless();

} // namespace inkvane::x11
