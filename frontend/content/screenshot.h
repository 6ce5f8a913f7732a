// Screenshots: the picture the user sees (without the menu) written as a 24-bit PNG file.
#ifndef QUORVANE_CONTENT_SCREENSHOT_H
#define QUORVANE_CONTENT_SCREENSHOT_H

#include <cstddef>
#include <cstdint>

// Takes a screenshot. Naming:
//  - full_path: the file is name_base as given;
//  - savestate: the file is name_base followed by ".png" (no history entry, no message);
//  - otherwise the file goes into screenshot_dir (or beside name_base, see the settings
//    "screenshots_in_content_dir", "sort_screenshots_by_content_enable" and
//    "auto_screenshot_filename"), which is created when missing.
// has_valid_framebuffer: the last frame was drawn into the hardware framebuffer, so only a
// read-back through the video driver can give the picture.
// use_thread: the file is written by a background task (and recorded in the image history);
// otherwise it is written before the call returns.
// False when both screenshot_dir and name_base are empty, no picture can be had, the folder
// cannot be made or (without a thread) the file cannot be written.
bool screenshot_take(const char *screenshot_dir, const char *name_base, bool savestate, bool has_valid_framebuffer,
                     bool full_path, bool use_thread);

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

// Shown by the on-screen widgets when a threaded screenshot was written (file name, full path).
typedef void (*screenshot_widget_taken_t)(const char *shotname, const char *filename);
void screenshot_set_widget_taken(screenshot_widget_taken_t cb);

#endif
