/* Glimpser: screen permission, desktop and window capture, window enumeration and recording, as plain C exports.
 *
 * Every record handed out belongs to the library: a frame stays valid until the next capture, capture_release_frame
 * or capture_dispose; a window list until the next capture_enum_windows or capture_dispose; the window record until
 * the next successful window query, capture_enum_windows or capture_dispose. capture_get_error returns a copy that
 * the caller frees with free(). Calls are serialised inside the library. */
#ifndef GLIMPSER_H
#define GLIMPSER_H

#include <stddef.h>
#include <stdint.h>

#define GLIMPSER_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#define GLIMPSER_LAYOUT(condition) static_assert(condition, #condition)
#else
#define GLIMPSER_LAYOUT(condition) _Static_assert(condition, #condition)
#endif

/* One image: 4 bytes a pixel in memory order blue, green, red, alpha, premultiplied, top row first. */
typedef struct CaptureFrame {
    uint8_t* data;
    int32_t width;
    int32_t height;
    int32_t stride;
} CaptureFrame;

/* Window ids to leave out of a desktop capture; a count below 1 means none. Owned by the caller. */
typedef struct ExcludeList {
    int64_t const* handles;
    int32_t count;
} ExcludeList;

/* One window: its number, bounds in points from the main display's top-left corner, title and owner name (UTF-8). */
typedef struct WindowInfo {
    int64_t hwnd;
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    char title[256];
    char className[256];
} WindowInfo;

typedef struct WindowList {
    WindowInfo* windows;
    int32_t count;
    int32_t capacity;
} WindowList;

GLIMPSER_LAYOUT(sizeof(CaptureFrame) == 24);
GLIMPSER_LAYOUT(offsetof(CaptureFrame, data) == 0);
GLIMPSER_LAYOUT(offsetof(CaptureFrame, width) == 8);
GLIMPSER_LAYOUT(offsetof(CaptureFrame, height) == 12);
GLIMPSER_LAYOUT(offsetof(CaptureFrame, stride) == 16);
GLIMPSER_LAYOUT(sizeof(ExcludeList) == 16);
GLIMPSER_LAYOUT(offsetof(ExcludeList, handles) == 0);
GLIMPSER_LAYOUT(offsetof(ExcludeList, count) == 8);
GLIMPSER_LAYOUT(sizeof(WindowInfo) == 536);
GLIMPSER_LAYOUT(offsetof(WindowInfo, hwnd) == 0);
GLIMPSER_LAYOUT(offsetof(WindowInfo, left) == 8);
GLIMPSER_LAYOUT(offsetof(WindowInfo, top) == 12);
GLIMPSER_LAYOUT(offsetof(WindowInfo, right) == 16);
GLIMPSER_LAYOUT(offsetof(WindowInfo, bottom) == 20);
GLIMPSER_LAYOUT(offsetof(WindowInfo, title) == 24);
GLIMPSER_LAYOUT(offsetof(WindowInfo, className) == 280);
GLIMPSER_LAYOUT(sizeof(WindowList) == 16);
GLIMPSER_LAYOUT(offsetof(WindowList, windows) == 0);
GLIMPSER_LAYOUT(offsetof(WindowList, count) == 8);
GLIMPSER_LAYOUT(offsetof(WindowList, capacity) == 12);

/* Permission and settings. */
GLIMPSER_API int32_t capture_is_access_allowed(void);
GLIMPSER_API int32_t capture_request_access(void);
GLIMPSER_API int32_t capture_open_settings(void);

/* Lifecycle and errors. */
GLIMPSER_API int32_t capture_init(void);
GLIMPSER_API void capture_dispose(void);
GLIMPSER_API char* capture_get_error(void);
GLIMPSER_API void capture_release_frame(void);

/* Still captures. */
GLIMPSER_API CaptureFrame* capture_frame(ExcludeList const* exclude);
GLIMPSER_API CaptureFrame* capture_frame_ex(ExcludeList const* exclude, int32_t show_cursor);
GLIMPSER_API CaptureFrame* capture_window(int64_t window_id);

/* Window queries. */
GLIMPSER_API WindowList* capture_enum_windows(void);
GLIMPSER_API WindowInfo* capture_window_from_point(int32_t x, int32_t y);
GLIMPSER_API WindowInfo* capture_get_window_info(int64_t window_id);

/* Recording into an MP4 file (one H.264 track). The region is in points of the first display; exclude_ids (may be
 * NULL) name windows to leave out. A file at output_path is replaced once the new one is complete. Each returns 1 on
 * success, 0 with an error text. */
GLIMPSER_API int32_t capture_start_recording(int32_t x, int32_t y, int32_t width, int32_t height,
    char const* output_path, int32_t const* exclude_ids, int32_t exclude_count);
GLIMPSER_API int32_t capture_start_recording_window(int64_t window_id, char const* output_path);
GLIMPSER_API int32_t capture_stop_recording(void);
GLIMPSER_API int32_t capture_is_recording(void);

#undef GLIMPSER_LAYOUT

#ifdef __cplusplus
}
#endif

#endif
