#pragma once

#include "registry.hpp"

namespace casement {

// Registers the seven window and application observers, in place of those a call before registered.
void registerObservers();

// An opacity the caller sets: it replaces the one a performed show is about to restore, or, while the window's show
// is held, the one it will restore, so the last set wins. Transparency set while held is not taken: the held show's
// styling makes the window transparent again, and the show still ends at the window's own opacity. False when the
// set must not reach the window: transparency for a window whose show is held while it is on screen. Any thread.
bool noteOpacitySet(Window& window, double opacity);

} // namespace casement
