// The drawing interface between the menu, the widgets and the graphics back ends: the records a
// back end fills, the draw records handed to it, and the growable vertex array.
#ifndef GFX_GFX_DISPLAY_H
#define GFX_GFX_DISPLAY_H

#include <cstddef>
#include <cstdint>

enum display_driver_type
{
    GFX_VIDEO_DRIVER_GENERIC = 0,
    GFX_VIDEO_DRIVER_OPENGL = 1,
    GFX_VIDEO_DRIVER_DIRECT3D11 = 9,
    GFX_VIDEO_DRIVER_DIRECT3D12 = 10
};

enum display_prim_type
{
    GFX_DISPLAY_PRIM_NONE = 0,
    GFX_DISPLAY_PRIM_TRIANGLESTRIP = 1,
    GFX_DISPLAY_PRIM_TRIANGLES = 2
};

struct display_coords
{
    const float *vertex;
    const float *color;
    const float *tex_coord;
    const float *lut_tex_coord;
    unsigned vertices;
};

// A display_coords record that owns its arrays, and its capacity in vertices.
struct display_coord_array
{
    display_coords coords;
    unsigned allocated;
    bool full_screen;
};

struct display_draw_record
{
    const float *color;
    const float *vertex;
    const float *tex_coord;
    display_coords *coords;
    const void *matrix_data;
    uintptr_t texture;
    size_t vertex_count;
    unsigned width;
    unsigned height;
    unsigned pipeline_id;
    float x;
    float y;
    float rotation;
    float scale_factor;
    int prim_type;
};

struct display_driver_interface
{
    void (*draw)(display_draw_record *draw, void *data, unsigned video_width,
                 unsigned video_height);
    void (*draw_pipeline)(display_draw_record *draw, display_coord_array *coords, void *data,
                          unsigned video_width, unsigned video_height);
    void (*blend_begin)(void *data);
    void (*blend_end)(void *data);
    const void *(*get_default_mvp)(void *data);
    const float *(*get_default_vertices)(void);
    const float *(*get_default_tex_coords)(void);
    bool (*font_init_first)(void **font_handle, void *video_data, const char *font_path,
                            float font_size, bool is_threaded);
    display_driver_type type;
    const char *ident;
    bool handles_transform;
    void (*scissor_begin)(void *data, unsigned video_width, unsigned video_height, int x, int y,
                          unsigned width, unsigned height);
    void (*scissor_end)(void *data, unsigned video_width, unsigned video_height);
};

extern const display_driver_interface gfx_display_ctx_gl;
extern const display_driver_interface gfx_display_ctx_d3d11;
extern const display_driver_interface gfx_display_ctx_d3d12;

// The record whose type matches the running video driver, or null.
const display_driver_interface *gfx_display_driver_get(const char *video_ident);

// Grows the four arrays to capacity vertices; on failure the array keeps its storage.
bool display_coord_array_resize(display_coord_array *ca, unsigned capacity);
// Appends count vertices (cut to coords' count), growing to the next power of two when needed.
bool display_coord_array_append(display_coord_array *ca, const display_coords *coords,
                                unsigned count);
void display_coord_array_free(display_coord_array *ca);

#endif
