// Screenshots: the picture the user sees (without the menu) written as a 24-bit PNG file.
#ifndef QUORVANE_CONTENT_SCREENSHOT_H
#define QUORVANE_CONTENT_SCREENSHOT_H

#include <cstddef>
#include <cstdint>

#include "4_platform/gfx/video/video_readback.h"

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
bool screenshot_take(const char *screenshot_dir, const char *name_base, bool savestate,
                     bool has_valid_framebuffer, bool full_path, bool use_thread);

// Takes the save states' thumbnails (frontend_wire() calls it).
void screenshot_install(void);

#endif
