// The display server: window-system matters that are not the video driver's (opacity, progress,
// decorations, display modes, screen orientation). Only the "null" server exists here.
#ifndef GFX_VIDEO_DISPLAY_SERVER_H
#define GFX_VIDEO_DISPLAY_SERVER_H

#include <cstdint>

struct video_display_config
{
    unsigned width;
    unsigned height;
    unsigned refreshrate;
    unsigned idx;
    bool current;
};

struct video_display_server_t
{
    void *(*init)(void);
    void (*destroy)(void *data);
    bool (*set_window_opacity)(void *data, unsigned opacity);
    bool (*set_window_progress)(void *data, int progress, bool finished);
    bool (*set_window_decorations)(void *data, bool on);
    bool (*set_resolution)(void *data, unsigned width, unsigned height, int int_hz, float hz,
                           int center, int monitor_index, int xoffset, int padjust);
    video_display_config *(*get_resolution_list)(void *data, unsigned *size);
    const char *(*get_output_options)(void *data);
    void (*set_screen_orientation)(void *data, unsigned orientation);
    unsigned (*get_screen_orientation)(void *data);
    uint32_t (*get_flags)(void *data);
    const char *ident;
};

extern const video_display_server_t dispserv_null;

// display_type 0 (none) selects "null"; window-system types keep the current server.
void *video_display_server_init(unsigned display_type);
void video_display_server_destroy(void);
const char *video_display_server_get_ident(void);
bool video_display_server_has_resolution_list(void);
bool video_display_server_can_set_orientation(void);
video_display_config *video_display_server_get_resolution_list(unsigned *size);
bool video_display_server_get_flags(uint32_t *flags);
void video_display_server_set_screen_orientation(unsigned orientation);
bool video_display_server_set_window_opacity(unsigned opacity);
// False when the server cannot change display modes or refused this one.
bool video_display_server_set_resolution(unsigned width, unsigned height, int int_hz, float hz,
                                         int center, int monitor_index, int xoffset, int padjust);
bool video_display_server_set_window_progress(int progress, bool finished);
bool video_display_server_set_window_decorations(bool on);

#endif
