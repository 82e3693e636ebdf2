/* A plain C program that loads Screenwarden alone, as an application would, and prints the record layout as C sees
 * it, then the displays: "layout <size> <offsets...>", "count <n>", and one "<id> <x> <y> <w> <h> <primary> <scale>"
 * line per display. */
#include "screenwarden.h"

#include "testing/c_probe.h"

#include <stdio.h>
#include <stdlib.h>

typedef int32_t (*CountFn)(void);
typedef int32_t (*GetFn)(display_info_t*, int32_t*);

typedef void (*SetCallbackFn)(void (*)(display_info_t const*, int32_t));
typedef void (*VoidFn)(void);

/* The header's declarations have exactly these C signatures (checked without linking the library). */
PROBE_SAME_TYPE(screenwarden_init, CountFn);
PROBE_SAME_TYPE(screenwarden_set_callback, SetCallbackFn);
PROBE_SAME_TYPE(screenwarden_get_displays, GetFn);
PROBE_SAME_TYPE(screenwarden_get_display_count, CountFn);
PROBE_SAME_TYPE(screenwarden_shutdown, VoidFn);
PROBE_SAME_TYPE(screenwarden_refresh, VoidFn);

int main(int argc, char** argv)
{
    printf("layout %zu %zu %zu %zu %zu %zu %zu %zu\n", sizeof(display_info_t), offsetof(display_info_t, id),
        offsetof(display_info_t, x), offsetof(display_info_t, y), offsetof(display_info_t, width),
        offsetof(display_info_t, height), offsetof(display_info_t, is_primary), offsetof(display_info_t, scale_factor));
    void* library = probe_open_argument(argc, argv, 1);
    CountFn count = (CountFn)probe_require(library, "screenwarden_get_display_count");
    GetFn get = (GetFn)probe_require(library, "screenwarden_get_displays");
    int32_t n = count();
    printf("count %d\n", (int)n);
    if (n <= 0)
        return 0;
    display_info_t* displays = calloc((size_t)n, sizeof *displays);
    if (!displays || get(displays, &n) != 0)
        return 1;
    for (int32_t i = 0; i < n; ++i) {
        display_info_t const* d = &displays[i];
        printf("%d %d %d %d %d %d %.1f\n", (int)d->id, (int)d->x, (int)d->y, (int)d->width, (int)d->height,
            (int)d->is_primary, d->scale_factor);
    }
    free(displays);
    return 0;
}
