/* A plain C program that loads the library by path alone, with no engine and no application around it.
 * Usage: plain_c_loader <path to libCasement.so> <expected display count>. Exits 0 when every check holds. */
#include "testing/c_probe.h"

#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#define LOOKUP(type, name) type name = (type)probe_require(library, #name);

typedef int32_t (*IntVoid)(void);
typedef int64_t (*LongVoid)(void);
typedef int32_t (*Location)(double*, double*);
typedef int32_t (*Promote)(int64_t, int32_t);
typedef int32_t (*Info)(
    int32_t, double*, double*, double*, double*, double*, double*, double*, double*, double*, int32_t*);

static Promote promote;
static int32_t promoted = 1;

/* A second thread of a program that runs no loop on its main thread. */
static void* promoteUnknownWindow(void* unused)
{
    (void)unused;
    promoted = promote(123456, 1);
    return NULL;
}

int main(int argc, char** argv)
{
    void* library = probe_open_argument(argc, argv, 2);
    LOOKUP(IntVoid, casement_init)
    LOOKUP(IntVoid, casement_get_display_count)
    LOOKUP(LongVoid, casement_get_main_window)
    LOOKUP(Location, casement_get_mouse_location)
    LOOKUP(Info, casement_get_display_info)
    LOOKUP(Promote, casement_promote_to_panel)
    int failures = 0;
    int32_t count = casement_get_display_count();
    if (count != atoi(argv[2])) {
        fprintf(stderr, "display count %d\n", count);
        ++failures;
    }
    double w = 0, h = 0;
    int32_t primary = 0;
    if (casement_get_display_info(0, NULL, NULL, &w, &h, NULL, NULL, NULL, NULL, NULL, &primary) != 0 || w <= 0
        || h <= 0 || primary != 1) {
        fprintf(stderr, "display 0: %g x %g primary %d\n", w, h, primary);
        ++failures;
    }
    if (casement_init() != 0 || casement_get_main_window() != -1)
        ++failures;
    double x = -1, y = -1;
    if (casement_get_mouse_location(&x, &y) != 0)
        ++failures;
    /* A call that waited for a loop that never runs would hang: ended by the alarm. */
    promote = casement_promote_to_panel;
    pthread_t second;
    alarm(10);
    if (pthread_create(&second, NULL, promoteUnknownWindow, NULL) != 0 || pthread_join(second, NULL) != 0
        || promoted != -1) {
        fprintf(stderr, "promote_to_panel from a second thread: %d\n", promoted);
        ++failures;
    }
    alarm(0);
    printf("displays %d, display 0 %g x %g, pointer %g %g\n", count, w, h, x, y);
    return failures == 0 ? 0 : 1;
}
