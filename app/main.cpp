#include "app/app_delegate.hpp"

#include "platform/appkit/application.hpp"
#include "platform/x11/single_instance.hpp"

#include <cstdio>

int main(int argc, char** argv)
{
    // A second instance could grab none of the hotkeys and would lay a second toolbar and overlays over the first.
    if (inkvane::x11::claimDisplay("Inkvane") == inkvane::x11::InstanceClaim::taken) {
        std::fprintf(stderr, "Inkvane is already running on this display\n");
        return 1;
    }
    inkvane::AppDelegate delegate;
    return inkvane::appkit::applicationMain(argc, argv, delegate);
}
