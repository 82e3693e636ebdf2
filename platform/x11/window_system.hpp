#pragma once

#include "platform/appkit/window_system.hpp"

// The X projection of the window model: real top-level windows with a depth-32 ARGB visual, stacking, input,
// global pointer events from XInput 2 raw events on the root, and the cursor hidden through XFixes.
namespace inkvane::x11 {

// The X window system; only valid when hasDisplay().
appkit::WindowSystem& windowSystem();

} // namespace inkvane::x11
