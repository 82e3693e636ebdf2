#include "app/app_delegate.hpp"

#include "platform/appkit/application.hpp"

int main(int argc, char** argv)
{
    inkvane::AppDelegate delegate;
    return inkvane::appkit::applicationMain(argc, argv, delegate);
}
