#pragma once

// Registers the seven window and application observers (each call adds seven more).
namespace casement {

void registerObservers();

} // namespace casement
