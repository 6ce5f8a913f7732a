// What a screenshot takes from the video layer: the read-back of the video driver's output and the
// notice of the on-screen widgets, each installed by its owner (null while none is).
#ifndef GFX_VIDEO_READBACK_H
#define GFX_VIDEO_READBACK_H

#include <cstddef>
#include <cstdint>

// Read-back operations of the video driver; each may be null. The null video driver offers none.
struct screenshot_video_readback
{
    // The viewport's size in pixels.
    bool (*viewport_info)(void *data, unsigned *width, unsigned *height);
    // Fills width x height x 3 bytes of BGR, bottom row first (as the GPU reads it).
    bool (*read_viewport)(void *data, uint8_t *buffer, bool is_idle);
    // A raw frame in the core's pixel format, malloc'd; sets its size and pitch.
    void *(*read_frame_raw)(void *data, unsigned *width, unsigned *height, size_t *pitch);
    // Turns the menu texture off (false, false) while the read-back draws.
    void (*set_texture_enable)(void *data, bool enable, bool full_screen);
};

// Installed by a video driver that can read back its output; null removes them.
void screenshot_set_video_readback(const screenshot_video_readback *ops, void *data);
// The installed operations (null when none) and their data.
const screenshot_video_readback *screenshot_video_readback_get(void **data);

// Shown by the on-screen widgets when a threaded screenshot was written (file name, full path).
typedef void (*screenshot_widget_taken_t)(const char *shotname, const char *filename);
void screenshot_set_widget_taken(screenshot_widget_taken_t cb);
screenshot_widget_taken_t screenshot_widget_taken_get(void);

#endif
