#pragma once

#include "registry.hpp"

namespace casement {

// Registers the seven window and application observers (each call adds seven more).
void registerObservers();

// An opacity the caller sets: it replaces the one a performed show is about to restore. Sets made while the
// window's show is held stay passing, so the held show still ends at the window's own opacity. Any thread.
void noteOpacitySet(Window& window);

} // namespace casement
