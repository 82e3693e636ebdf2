#pragma once

#include <string_view>

// One running instance of a program per X display, through a selection the instance owns for as long as it runs
// (the way window managers and compositors claim a screen). The server gives the selection up when its owner's
// connection closes, however the program ends.
namespace inkvane::x11 {

enum class InstanceClaim {
    claimed, // this process is the one instance
    taken, // another process owns the display's selection
    noDisplay // headless: there is nothing to claim
};

// Claims the selection "_<PROGRAM>_S<screen>" (program in upper case) on the shared connection. Main thread, before
// any window is shown; a later claim by the same process returns claimed again.
InstanceClaim claimDisplay(std::string_view program);

} // namespace inkvane::x11
