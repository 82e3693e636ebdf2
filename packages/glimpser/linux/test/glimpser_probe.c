/* A plain C program that loads Glimpser alone, as an application would: it prints the record layouts as C sees them
 * ("layout ..."), then captures the desktop and prints "init <status>", "frame <width> <height> <stride>" and the
 * first pixel as 0xAARRGGBB, or "error <text>". */
#include "glimpser.h"

#include "testing/c_probe.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef int32_t (*InitFn)(void);
typedef CaptureFrame* (*FrameFn)(ExcludeList const*, int32_t);
typedef char* (*ErrorFn)(void);

/* The header's declarations have exactly these C signatures (checked without linking the library). */
PROBE_SAME_TYPE(capture_init, InitFn);
PROBE_SAME_TYPE(capture_frame_ex, FrameFn);
PROBE_SAME_TYPE(capture_get_error, ErrorFn);

int main(int argc, char** argv)
{
    printf(
        "layout %zu %zu %zu %zu\n", sizeof(CaptureFrame), sizeof(ExcludeList), sizeof(WindowInfo), sizeof(WindowList));
    void* library = probe_open_argument(argc, argv, 1);
    InitFn init = (InitFn)probe_require(library, "capture_init");
    FrameFn frameEx = (FrameFn)probe_require(library, "capture_frame_ex");
    ErrorFn error = (ErrorFn)probe_require(library, "capture_get_error");
    printf("init %d\n", (int)init());
    CaptureFrame* frame = frameEx(NULL, 0);
    if (!frame) {
        char* text = error();
        printf("error %s\n", text);
        free(text);
        return 0;
    }
    uint32_t first;
    memcpy(&first, frame->data, sizeof first);
    printf("frame %d %d %d 0x%08X\n", (int)frame->width, (int)frame->height, (int)frame->stride, (unsigned)first);
    return 0;
}
