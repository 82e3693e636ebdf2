#pragma once

namespace inkvane::testing {

// Presses Control+Shift+Alt with a digit key through XTest, from a connection of its own to $DISPLAY, and waits
// for the server to have taken the events (a round trip) before returning.
void pressHotkey(int digit);

} // namespace inkvane::testing
