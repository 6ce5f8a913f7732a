// The threaded video wrapper: a video driver whose calls become command packets for one video
// thread that owns the real driver; frames are copied into the wrapper and drawn by that thread
// while the core goes on, and a frame that arrives before the last one was drawn is dropped.
#ifndef GFX_VIDEO_THREAD_WRAPPER_H
#define GFX_VIDEO_THREAD_WRAPPER_H

#include "4_platform/gfx/video/video_driver.h"

struct input_driver;

enum video_thread_cmd
{
    VIDEO_THREAD_CMD_NONE = 0,
    VIDEO_THREAD_CMD_INIT,
    VIDEO_THREAD_CMD_SET_SHADER,
    VIDEO_THREAD_CMD_FREE,
    VIDEO_THREAD_CMD_ALIVE,
    VIDEO_THREAD_CMD_SET_VIEWPORT,
    VIDEO_THREAD_CMD_SET_ROTATION,
    VIDEO_THREAD_CMD_READ_VIEWPORT,
    VIDEO_THREAD_CMD_OVERLAY_ENABLE,
    VIDEO_THREAD_CMD_OVERLAY_LOAD,
    VIDEO_THREAD_CMD_OVERLAY_TEX_GEOM,
    VIDEO_THREAD_CMD_OVERLAY_VERTEX_GEOM,
    VIDEO_THREAD_CMD_OVERLAY_FULL_SCREEN,
    VIDEO_THREAD_CMD_POKE_SET_VIDEO_MODE,
    VIDEO_THREAD_CMD_POKE_SET_FILTERING,
    VIDEO_THREAD_CMD_POKE_SET_TEXTURE_FRAME,
    VIDEO_THREAD_CMD_POKE_SET_TEXTURE_ENABLE,
    VIDEO_THREAD_CMD_POKE_SET_ASPECT_RATIO,
    VIDEO_THREAD_CMD_FONT_INIT,
    VIDEO_THREAD_CMD_CUSTOM_COMMAND,
    VIDEO_THREAD_CMD_POKE_SHOW_MOUSE,
    VIDEO_THREAD_CMD_POKE_GRAB_MOUSE_TOGGLE
};

// The font creation the font driver runs on the video thread.
typedef bool (*video_thread_font_init_t)(const void **renderer, void **renderer_data,
                                         void *video_data, const char *font_path, float font_size,
                                         unsigned api, bool is_threaded);
typedef int (*video_thread_custom_t)(void *data);

struct video_thread_packet
{
    unsigned type;
    struct
    {
        unsigned shader_type;
        const char *path;
        unsigned value;
        uint8_t *buffer;
        bool flag;
        const texture_image *images;
        unsigned num;
        unsigned index;
        float x, y, w, h;
        unsigned width, height;
        bool smooth, ctx_scaling;
        video_thread_font_init_t font_init;
        const void **font_renderer;
        void **font_data;
        void *font_video_data;
        const char *font_path;
        float font_size;
        unsigned font_api;
        bool font_threaded;
        video_thread_custom_t method;
        void *method_data;
    } data;
    bool result_b;
    int result_i;
};

// Starts the wrapper around a driver; out_driver and out_data become the active driver and its
// data. False when the thread or the driver cannot start.
bool video_thread_wrapper_init(const video_driver_t **out_driver, void **out_data,
                               const input_driver **input, void **input_data,
                               const video_driver_t *driver, const video_info_t *info);
// The driver and data behind a wrapper's data; null when the data is no wrapper's.
const video_driver_t *video_thread_get_ptr_driver(void *data);
void *video_thread_get_ptr_data(void *data);
// Posts a packet and waits for its answer, copied back into the packet.
void video_thread_send_and_wait(void *data, video_thread_packet *pkt);
// Runs func(data) on the video thread; 0 without video data.
int video_thread_texture_load(void *data, video_thread_custom_t func);
bool video_thread_font_init(video_thread_font_init_t func, const void **renderer,
                            void **renderer_data, void *video_data, const char *font_path,
                            float font_size, unsigned api, bool is_threaded);
// Whether the last frame handed over is still waiting to be drawn.
bool video_thread_frame_pending(void *data);
// Frames pushed and dropped since the wrapper started.
void video_thread_get_stats(void *data, unsigned *pushed, unsigned *dropped);

extern const video_driver_t video_thread_wrapper;

#endif
