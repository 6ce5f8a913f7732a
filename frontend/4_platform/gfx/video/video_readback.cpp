// The read-back and the widgets' notice that screenshots use.
#include "4_platform/gfx/video/video_readback.h"

// Holds one read-back table with its data pointer and one widget callback in file statics: a
// setter replaces what was there, a getter hands it back, and each is null until first set.
static const screenshot_video_readback *readback_ops;
static void *readback_data;
static screenshot_widget_taken_t widget_taken;

void screenshot_set_video_readback(const screenshot_video_readback *ops, void *data)
{
    readback_ops = ops;
    readback_data = data;
}

const screenshot_video_readback *screenshot_video_readback_get(void **data)
{
    if (data)
        *data = readback_data;
    return readback_ops;
}

void screenshot_set_widget_taken(screenshot_widget_taken_t cb)
{
    widget_taken = cb;
}

screenshot_widget_taken_t screenshot_widget_taken_get(void)
{
    return widget_taken;
}
