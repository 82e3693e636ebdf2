/* Casement: window control for the program's own windows (numbering, styling, frames, levels, ordering, effects,
 * display geometry, show interception, window and application events, global mouse tracking and the cursor, panel
 * promotion and an image picker).
 *
 * Windows are named by sequential window numbers (1 for the first window Casement meets); a number that names no
 * window gives -1. Posting functions look the window up on the calling thread, queue the change on the main queue
 * and return 0 at once; synchronous functions do their work on the calling thread. Frames are in points with the
 * origin at the bottom-left corner of display 0 and y growing upwards. */
#ifndef CASEMENT_H
#define CASEMENT_H

#include <stdint.h>

#if defined(__GNUC__)
#define CASEMENT_API __attribute__((visibility("default")))
#else
#define CASEMENT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*CasementShowCallback)(int64_t windowNumber, void* context);
typedef void (*CasementEventCallback)(int32_t type, int64_t windowNumber, char const* title, double x, double y,
    double width, double height, void* userData);
typedef void (*CasementMouseCallback)(int64_t windowId, int32_t type, double x, double y, double delta, void* userData);
typedef void (*CasementImagePickCallback)(char const* path, void* userData);
typedef void (*CasementStylusCallback)(
    int32_t, int64_t, int64_t, double, double, double, double, double, int32_t, int32_t, void*);

/* Registry */
CASEMENT_API int64_t casement_get_main_window(void);
CASEMENT_API int64_t casement_get_flutter_view_id(int64_t windowNumber);
CASEMENT_API int32_t casement_get_tracked_windows(int64_t* buffer, int32_t capacity);

/* Styling and frames */
CASEMENT_API int32_t casement_get_title(int64_t windowNumber, char* buffer, int32_t bufferSize);
CASEMENT_API int32_t casement_set_title(int64_t windowNumber, char const* title);
CASEMENT_API int32_t casement_make_titlebar_transparent(int64_t windowNumber);
CASEMENT_API int32_t casement_set_titlebar_appears_transparent(int64_t windowNumber, int32_t transparent);
CASEMENT_API int32_t casement_hide_title(int64_t windowNumber);
CASEMENT_API int32_t casement_set_fullsize_content_view(int64_t windowNumber);
CASEMENT_API int32_t casement_hide_window_buttons(int64_t windowNumber);
CASEMENT_API int32_t casement_set_alpha(int64_t windowNumber, float alpha);
CASEMENT_API int32_t casement_set_frame(int64_t windowNumber, double x, double y, double width, double height);
CASEMENT_API int32_t casement_get_frame(
    int64_t windowNumber, double* outX, double* outY, double* outWidth, double* outHeight);
CASEMENT_API int32_t casement_set_position(int64_t windowNumber, double x, double y);
CASEMENT_API int32_t casement_set_size(int64_t windowNumber, double width, double height);
CASEMENT_API int32_t casement_center(int64_t windowNumber, int32_t screenIndex);
CASEMENT_API int32_t casement_force_redraw(int64_t windowNumber);
CASEMENT_API int32_t casement_set_min_size(int64_t windowNumber, double width, double height);
CASEMENT_API int32_t casement_set_max_size(int64_t windowNumber, double width, double height);
CASEMENT_API int32_t casement_get_min_size(int64_t windowNumber, double* outWidth, double* outHeight);
CASEMENT_API int32_t casement_get_max_size(int64_t windowNumber, double* outWidth, double* outHeight);
CASEMENT_API int32_t casement_set_resizable(int64_t windowNumber, int32_t resizable);
CASEMENT_API int32_t casement_move_offscreen(int64_t windowNumber);
CASEMENT_API int32_t casement_make_frameless(int64_t windowNumber);
CASEMENT_API int32_t casement_make_titlebarless(int64_t windowNumber);
CASEMENT_API int32_t casement_set_shadow(int64_t windowNumber, int32_t hasShadow);
CASEMENT_API int32_t casement_set_ignores_mouse_events(int64_t windowNumber, int32_t ignores);
CASEMENT_API int32_t casement_start_drag(int64_t windowNumber);
CASEMENT_API int32_t casement_get_content_bounds(
    int64_t windowNumber, double* outX, double* outY, double* outWidth, double* outHeight);
CASEMENT_API int32_t casement_get_mouse_location(double* outX, double* outY);
CASEMENT_API int32_t casement_get_windows_version(int32_t* outMajor, int32_t* outMinor);

/* Levels, hiding and ordering */
CASEMENT_API int32_t casement_set_always_on_top(int64_t windowNumber, int32_t onTop, int32_t fullscreenCompatible);
CASEMENT_API int32_t casement_set_window_level(int64_t windowNumber, int32_t level);
CASEMENT_API int32_t casement_set_hide_from_taskbar(int64_t windowNumber, int32_t hide);
CASEMENT_API int32_t casement_set_hide_from_switcher(int64_t windowNumber, int32_t hide);
CASEMENT_API int32_t casement_set_hide_from_tab_bar(int64_t windowNumber, int32_t hide);
CASEMENT_API int32_t casement_order_front(int64_t windowNumber);
CASEMENT_API int32_t casement_make_active(int64_t windowNumber);
CASEMENT_API int32_t casement_set_z_order(int64_t const* windowNumbers, int32_t count);
CASEMENT_API void casement_stop_z_order_enforcement(void);
CASEMENT_API int32_t casement_configure_secondary_window(int64_t windowNumber, int32_t display, int32_t passthrough);
CASEMENT_API void casement_register_secondary_window(char const* pattern, int32_t display, int32_t passthrough);
CASEMENT_API int32_t casement_set_capture_exclusion(int64_t windowNumber, int32_t exclude);

/* Effects */
CASEMENT_API int32_t casement_set_window_effect(int64_t windowNumber, int32_t effect, uint32_t gradientColor);

/* Panel promotion: replaces an engine window by a panel covering its display that keeps the window's number; a
 * floating panel does not activate the application. 0, or -1 for an unknown window or one that is already a panel.
 * Runs on the main thread (a call from another thread waits for it). */
CASEMENT_API int32_t casement_promote_to_panel(int64_t windowNumber, int32_t floating);

/* Display geometry */
CASEMENT_API int32_t casement_get_display_count(void);
CASEMENT_API int32_t casement_get_display_info(int32_t displayIndex, double* frameX, double* frameY, double* frameWidth,
    double* frameHeight, double* visibleX, double* visibleY, double* visibleWidth, double* visibleHeight, double* scale,
    int32_t* isPrimary);
CASEMENT_API int32_t casement_get_window_display(int64_t windowNumber);

/* Show interception */
CASEMENT_API int32_t casement_init(void);
CASEMENT_API void casement_set_callback(CasementShowCallback callback);
CASEMENT_API void casement_proceed(int32_t windowNumber, int32_t shouldShow);

/* Window and application events */
CASEMENT_API void casement_set_event_callback(CasementEventCallback callback, void* userData);

/* Mouse tracking and cursor */
CASEMENT_API void casement_set_mouse_callback(CasementMouseCallback callback, void* userData);
CASEMENT_API void casement_set_mouse_throttle(int32_t milliseconds);
CASEMENT_API int32_t casement_start_mouse_tracking(int64_t windowNumber);
CASEMENT_API void casement_stop_mouse_tracking(void);
CASEMENT_API int32_t casement_get_last_mouse_event(
    int64_t windowNumber, int32_t* outEventType, double* outScreenX, double* outScreenY);
CASEMENT_API int32_t casement_hide_system_cursor(void);
CASEMENT_API int32_t casement_show_system_cursor(void);
CASEMENT_API int32_t casement_is_system_cursor_visible(void);
CASEMENT_API void casement_set_stylus_callback(CasementStylusCallback callback, void* userData);
CASEMENT_API int32_t casement_start_stylus_tracking(int64_t windowNumber);
CASEMENT_API void casement_stop_stylus_tracking(void);

/* Image picker: an open panel for one image file, attached as a sheet to the first window whose title contains
 * "Inkvane" or "Toolbar", else run modally. The callback gets the chosen path (valid during the call) or NULL, once
 * per pick, on the main thread. -1 when callback is NULL. */
CASEMENT_API int32_t casement_pick_image(CasementImagePickCallback callback, void* userData);
/* Ends the running pick: reports NULL at once on the calling thread and closes a sheet panel shortly after (a modal
 * panel stays open until the user closes it, and then reports nothing). Always 0. */
CASEMENT_API int32_t casement_cancel_file_picker(void);

#ifdef __cplusplus
}
#endif

#endif
