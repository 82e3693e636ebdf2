/* A plain C program that loads Keychord alone, as an application would: checks that the header's signatures are the
 * exports' own, then initialises the library and registers one hotkey. Prints "init <status> register <status>". */
#include "keychord.h"

#include <dlfcn.h>
#include <stdio.h>

typedef int32_t (*InitFn)(void);
typedef void (*SetCallbackFn)(void (*)(int32_t));
typedef int32_t (*RegisterFn)(int32_t, int32_t, int32_t);
typedef int32_t (*UnregisterFn)(int32_t);
typedef void (*UnregisterAllFn)(void);

/* Compile-time check of the C signatures. */
static InitFn const kInit = keychord_init;
static SetCallbackFn const kSetCallback = keychord_set_callback;
static RegisterFn const kRegister = keychord_register_hotkey;
static UnregisterFn const kUnregister = keychord_unregister_hotkey;
static UnregisterAllFn const kUnregisterAll = keychord_unregister_all;

int main(int argc, char** argv)
{
    (void)kInit, (void)kSetCallback, (void)kRegister, (void)kUnregister, (void)kUnregisterAll;
    if (argc < 2)
        return 2;
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    InitFn init = (InitFn)dlsym(library, "keychord_init");
    RegisterFn registerHotkey = (RegisterFn)dlsym(library, "keychord_register_hotkey");
    UnregisterAllFn unregisterAll = (UnregisterAllFn)dlsym(library, "keychord_unregister_all");
    if (!init || !registerHotkey || !unregisterAll || !dlsym(library, "keychord_set_callback")
        || !dlsym(library, "keychord_unregister_hotkey"))
        return 1;
    int32_t const initStatus = init();
    int32_t const registerStatus = registerHotkey(1, 18, 0xB00);
    unregisterAll();
    printf("init %d register %d\n", (int)initStatus, (int)registerStatus);
    return 0;
}
