// Thumbnails the menu drivers show: requesting an image file (decoded by the image-load task and
// uploaded as a texture), streaming for lists that scroll, the fade-in, and drawing one fitted
// into a box.
#ifndef CONTENT_THUMBNAIL_H
#define CONTENT_THUMBNAIL_H

#include <cstddef>
#include <cstdint>

struct playlist_t;
struct thumbnail_path_data_t;
struct texture_image;
struct display_state_t;

enum thumbnail_status
{
    THUMBNAIL_STATUS_UNKNOWN = 0,
    THUMBNAIL_STATUS_PENDING,
    THUMBNAIL_STATUS_AVAILABLE,
    THUMBNAIL_STATUS_MISSING
};

enum thumbnail_alignment
{
    THUMBNAIL_ALIGN_CENTRE = 0,
    THUMBNAIL_ALIGN_TOP,
    THUMBNAIL_ALIGN_BOTTOM,
    THUMBNAIL_ALIGN_LEFT,
    THUMBNAIL_ALIGN_RIGHT
};

enum thumbnail_shadow_type
{
    THUMBNAIL_SHADOW_NONE = 0,
    THUMBNAIL_SHADOW_DROP,
    THUMBNAIL_SHADOW_OUTLINE
};

struct thumbnail_t
{
    uintptr_t texture;
    unsigned width;
    unsigned height;
    float alpha;
    float delay_timer;
    int status;
    bool fading;
};

struct thumbnail_shadow_t
{
    unsigned outline_width;
    float alpha;
    float drop_x;
    float drop_y;
    int type;
};

// What the video layer does for thumbnails; installed by a video driver with textures and a
// display driver. Without them (the null video driver) no texture is ever made: a requested
// thumbnail ends missing and drawing does nothing.
struct thumbnail_video_ops
{
    // Uploads an image (filter kind 2: linear with mipmaps); false when it cannot.
    bool (*texture_load)(void *data, const texture_image *image, int filter, uintptr_t *texture);
    void (*texture_unload)(void *data, uintptr_t *texture);
    // Whether the driver takes RGBA rather than ARGB pixels (read under the display lock).
    bool (*rgba)(void *data);
    void (*blend_begin)(void *data);
    void (*blend_end)(void *data);
    // One quad: bottom-left corner (x, y) from the bottom-left of the output, size, four vertex
    // colours (RGBA floats), the texture (0 for a plain colour).
    void (*draw_quad)(void *data, unsigned video_width, unsigned video_height, float x, float y,
                      unsigned width, unsigned height, const float *colors, uintptr_t texture);
};
void thumbnail_set_video_ops(const thumbnail_video_ops *ops, void *data);

// The animation engine's tweening of the fade-in; without one a fade ends at once.
struct thumbnail_anim_ops
{
    // Animates *subject to target over duration_ms (quadratic ease-out), tagged by the subject's
    // address; on_finish(userdata) runs at the end.
    void (*push)(float *subject, float target, float duration_ms, void (*on_finish)(void *),
                 void *userdata);
    void (*kill_by_tag)(float *subject);
};
void thumbnail_set_anim_ops(const thumbnail_anim_ops *ops);

void thumbnail_request(thumbnail_path_data_t *path_data, int id, playlist_t *playlist, size_t index,
                       thumbnail_t *thumbnail, unsigned upscale_threshold, bool download_on_demand);
void thumbnail_request_file(const char *file_path, thumbnail_t *thumbnail,
                            unsigned upscale_threshold);
void thumbnail_process_stream(thumbnail_path_data_t *path_data, float delta_time,
                              playlist_t *playlist, size_t index, thumbnail_t *thumbnail,
                              bool on_screen, unsigned upscale_threshold, bool download_on_demand);
void thumbnail_process_streams(thumbnail_path_data_t *path_data, float delta_time,
                               playlist_t *playlist, size_t index, thumbnail_t *right,
                               thumbnail_t *left, bool on_screen, unsigned upscale_threshold,
                               bool download_on_demand);
void thumbnail_draw(void *video_data, unsigned video_width, unsigned video_height,
                    thumbnail_t *thumbnail, float x, float y, unsigned width, unsigned height,
                    int alignment, float alpha, float scale_factor,
                    const thumbnail_shadow_t *shadow);
void thumbnail_reset(thumbnail_t *thumbnail);
void thumbnail_cancel_pending(void);

// Lets the thumbnails load, fade and draw their pictures through the display layer: installed
// when the display record draws (a video driver with textures), none otherwise; true when
// installed.
bool thumbnail_display_attach(display_state_t *state);
// Takes the operations away (the menu's context is going) and drops the decodes still in flight.
void thumbnail_display_detach(void);
void thumbnail_set_stream_delay(float delay_ms);
void thumbnail_set_fade_duration(float duration_ms);
float thumbnail_get_fade_duration(void);
void thumbnail_set_fade_missing(bool fade_missing);
void thumbnail_fade_in(thumbnail_t *thumbnail);

#endif
