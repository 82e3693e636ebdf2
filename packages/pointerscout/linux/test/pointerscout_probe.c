/* A plain C program that loads Pointerscout alone: checks that the header's signatures are the exports' own, then
 * starts and stops tracking twice. Prints "init <status> start <status> again <status> stop <status> error '<text>'".
 */
#include "pointerscout.h"

#include "testing/c_probe.h"

#include <stdio.h>
#include <stdlib.h>

typedef int32_t (*StatusFn)(void);
typedef void (*DisposeFn)(void);
typedef char* (*ErrorFn)(void);
typedef int32_t (*GetEventFn)(int32_t*, double*, double*, int32_t*);

/* The header's declarations have exactly these C signatures (checked without linking the library). */
PROBE_SAME_TYPE(pointerscout_init, StatusFn);
PROBE_SAME_TYPE(pointerscout_start_tracking, StatusFn);
PROBE_SAME_TYPE(pointerscout_stop_tracking, StatusFn);
PROBE_SAME_TYPE(pointerscout_dispose, DisposeFn);
PROBE_SAME_TYPE(pointerscout_get_error, ErrorFn);
PROBE_SAME_TYPE(pointerscout_has_event, StatusFn);
PROBE_SAME_TYPE(pointerscout_get_event, GetEventFn);

int main(int argc, char** argv)
{
    void* library = probe_open_argument(argc, argv, 1);
    StatusFn init = (StatusFn)probe_require(library, "pointerscout_init");
    StatusFn start = (StatusFn)probe_require(library, "pointerscout_start_tracking");
    StatusFn stop = (StatusFn)probe_require(library, "pointerscout_stop_tracking");
    DisposeFn dispose = (DisposeFn)probe_require(library, "pointerscout_dispose");
    ErrorFn error = (ErrorFn)probe_require(library, "pointerscout_get_error");
    probe_require(library, "pointerscout_has_event");
    probe_require(library, "pointerscout_get_event");
    int32_t const initStatus = init();
    int32_t const startStatus = start();
    int32_t const againStatus = start();
    int32_t const stopStatus = stop();
    char* text = error();
    printf("init %d start %d again %d stop %d error '%s'\n", (int)initStatus, (int)startStatus, (int)againStatus,
        (int)stopStatus, text ? text : "(null)");
    free(text);
    dispose();
    return 0;
}
