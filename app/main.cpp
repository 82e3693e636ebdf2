#include "app/app_delegate.hpp"
#include "app/termination_signals.hpp"

#include "platform/appkit/application.hpp"
#include "platform/x11/single_instance.hpp"

#include <cstdio>
#include <cstdlib>
#include <malloc.h>

int main(int argc, char** argv)
{
    // Large blocks (a screenshot's frame-sized buffers, made anew at every shot) are mapped on their own and handed
    // back to the system when freed. Left to itself, the C library raises this limit after the first such block is
    // freed and then keeps the next ones in its heaps for good.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // A second instance could grab none of the hotkeys and would lay a second toolbar and overlays over the first.
    auto const claim = inkvane::x11::claimDisplay("Inkvane");
    if (claim == inkvane::x11::InstanceClaim::taken) {
        std::fprintf(stderr, "Inkvane is already running on this display\n");
        return 1;
    }
    // The platform runs without a display only for tests; the program itself is nothing without one.
    if (claim == inkvane::x11::InstanceClaim::noDisplay) {
        char const* display = std::getenv("DISPLAY");
        if (display && *display)
            std::fprintf(stderr, "Cannot open the X display \"%s\"\n", display);
        else
            std::fprintf(stderr, "Cannot open an X display: DISPLAY is not set\n");
        return 1;
    }
    inkvane::endOnTerminationSignals();
    inkvane::AppDelegate delegate;
    return inkvane::appkit::applicationMain(argc, argv, delegate);
}
