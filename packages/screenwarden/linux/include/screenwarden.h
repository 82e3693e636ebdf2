/* Screenwarden: the list of active displays and a callback when the display configuration changes. */
#ifndef SCREENWARDEN_H
#define SCREENWARDEN_H

#include <stddef.h>
#include <stdint.h>

#if defined(__cplusplus)
#define SCREENWARDEN_NOEXCEPT noexcept
extern "C" {
#else
#define SCREENWARDEN_NOEXCEPT
#endif

#define SCREENWARDEN_API __attribute__((visibility("default")))

/* One active display. Bounds are in points, origin at the top-left corner of the main display, y downwards,
 * truncated towards zero. */
typedef struct display_info_t {
    int32_t id; /* position in the online display list, from 0; inactive displays leave gaps */
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t is_primary; /* 1 for the main display */
    double scale_factor; /* pixels per point */
} display_info_t;

/* Called with the new list after each reported configuration change, on a background thread, and by
 * screenwarden_refresh on the caller's thread. displays is valid only during the call. */
typedef void (*ScreenwardenDisplayCallback)(display_info_t const* displays, int32_t count);

/* 0, or -1 when the change handler could not be registered. Does nothing once initialised. */
SCREENWARDEN_API int32_t screenwarden_init(void) SCREENWARDEN_NOEXCEPT;
/* NULL stops the calls. */
SCREENWARDEN_API void screenwarden_set_callback(ScreenwardenDisplayCallback callback) SCREENWARDEN_NOEXCEPT;
/* Copies up to *inout_count records to out (a negative count counts as 0) and writes the total to *inout_count.
 * 0, or -1 when initialisation failed or inout_count is NULL. Initialises the library when needed. */
SCREENWARDEN_API int32_t screenwarden_get_displays(display_info_t* out, int32_t* inout_count) SCREENWARDEN_NOEXCEPT;
/* The number of listed displays, or -1 when initialisation failed. Initialises the library when needed. */
SCREENWARDEN_API int32_t screenwarden_get_display_count(void) SCREENWARDEN_NOEXCEPT;
/* Unregisters the change handler, forgets the callback and empties the list. */
SCREENWARDEN_API void screenwarden_shutdown(void) SCREENWARDEN_NOEXCEPT;
/* Reads the displays again and calls the callback with the new list on the caller's thread. */
SCREENWARDEN_API void screenwarden_refresh(void) SCREENWARDEN_NOEXCEPT;

#if defined(__cplusplus)
}
#define SCREENWARDEN_STATIC_ASSERT static_assert
#else
#define SCREENWARDEN_STATIC_ASSERT _Static_assert
#endif

SCREENWARDEN_STATIC_ASSERT(sizeof(display_info_t) == 32, "display_info_t is 32 bytes");
SCREENWARDEN_STATIC_ASSERT(offsetof(display_info_t, id) == 0, "id at 0");
SCREENWARDEN_STATIC_ASSERT(offsetof(display_info_t, x) == 4, "x at 4");
SCREENWARDEN_STATIC_ASSERT(offsetof(display_info_t, y) == 8, "y at 8");
SCREENWARDEN_STATIC_ASSERT(offsetof(display_info_t, width) == 12, "width at 12");
SCREENWARDEN_STATIC_ASSERT(offsetof(display_info_t, height) == 16, "height at 16");
SCREENWARDEN_STATIC_ASSERT(offsetof(display_info_t, is_primary) == 20, "is_primary at 20");
SCREENWARDEN_STATIC_ASSERT(offsetof(display_info_t, scale_factor) == 24, "scale_factor at 24");

#endif
