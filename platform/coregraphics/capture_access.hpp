#pragma once

#include <optional>

// Whether the process may read the screen. X11 asks no permission, so access is granted unless a test (or the
// environment variable INKVANE_SCREEN_CAPTURE_ACCESS=denied) says otherwise.
namespace inkvane::coregraphics {

// Answers without asking the user.
bool preflightScreenCaptureAccess();
// Asks for access (there is nobody to ask on X11) and answers whether it is granted.
bool requestScreenCaptureAccess();
// Replaces the answer of both; nullopt restores the default. For tests.
void setScreenCaptureAccessOverride(std::optional<bool> granted);

} // namespace inkvane::coregraphics
