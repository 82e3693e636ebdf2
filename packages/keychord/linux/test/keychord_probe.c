/* A plain C program that loads Keychord alone, as an application would: checks that the header's signatures are the
 * exports' own, then initialises the library and registers one hotkey. Prints "init <status> register <status>". */
#include "keychord.h"

#include "testing/c_probe.h"

#include <stdio.h>

typedef int32_t (*InitFn)(void);
typedef void (*SetCallbackFn)(void (*)(int32_t));
typedef int32_t (*RegisterFn)(int32_t, int32_t, int32_t);
typedef int32_t (*UnregisterFn)(int32_t);
typedef void (*UnregisterAllFn)(void);

/* The header's declarations have exactly these C signatures (checked without linking the library). */
PROBE_SAME_TYPE(keychord_init, InitFn);
PROBE_SAME_TYPE(keychord_set_callback, SetCallbackFn);
PROBE_SAME_TYPE(keychord_register_hotkey, RegisterFn);
PROBE_SAME_TYPE(keychord_unregister_hotkey, UnregisterFn);
PROBE_SAME_TYPE(keychord_unregister_all, UnregisterAllFn);

int main(int argc, char** argv)
{
    void* library = probe_open_argument(argc, argv, 1);
    InitFn init = (InitFn)probe_require(library, "keychord_init");
    RegisterFn registerHotkey = (RegisterFn)probe_require(library, "keychord_register_hotkey");
    UnregisterAllFn unregisterAll = (UnregisterAllFn)probe_require(library, "keychord_unregister_all");
    probe_require(library, "keychord_set_callback");
    probe_require(library, "keychord_unregister_hotkey");
    int32_t const initStatus = init();
    int32_t const registerStatus = registerHotkey(1, 18, 0xB00);
    unregisterAll();
    printf("init %d register %d\n", (int)initStatus, (int)registerStatus);
    return 0;
}
