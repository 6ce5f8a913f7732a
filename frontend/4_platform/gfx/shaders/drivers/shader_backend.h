// The shader back end record of the GL video driver and what the driver hands to it per draw.
#ifndef GFX_DRIVERS_SHADER_SHADER_BACKEND_H
#define GFX_DRIVERS_SHADER_SHADER_BACKEND_H

#include <cstddef>
#include <cstdint>

#include "4_platform/gfx/shaders/video_shader.h"

// Program indexes of the GLSL back end: 0 the stock program, 1..n the preset passes, n + 1 a
// copy of the stock program, 57-62 the menu background effects, 63 the stock blend program, and
// one more past them, 64, the stock blend program's flat colour form (for draws of the display's
// white texture).
#define GFX_MAX_SHADER_PROGRAMS (GFX_MAX_SHADERS + 1)
#define VIDEO_SHADER_STOCK_BLEND (GFX_MAX_SHADERS - 1)
#define VIDEO_SHADER_MENU (GFX_MAX_SHADERS - 2)
#define VIDEO_SHADER_MENU_2 (GFX_MAX_SHADERS - 3)
#define VIDEO_SHADER_MENU_3 (GFX_MAX_SHADERS - 4)
#define VIDEO_SHADER_MENU_4 (GFX_MAX_SHADERS - 5)
#define VIDEO_SHADER_MENU_5 (GFX_MAX_SHADERS - 6)
#define VIDEO_SHADER_MENU_6 (GFX_MAX_SHADERS - 7)
#define VIDEO_SHADER_STOCK_FLAT GFX_MAX_SHADERS
// The most preset passes that fit below the menu programs with the stock copy after them.
#define GLSL_MAX_PRESET_PASSES (VIDEO_SHADER_MENU_6 - 2)
// Previous frames a pass may read ("Prev", "Prev1" .. "Prev62").
#define GLSL_MAX_PREV_TEXTURES (GFX_MAX_SHADERS - 1)

// One texture as a pass sees it (the frame, a previous frame, an earlier pass, the feedback).
struct gl_tex_info
{
    unsigned tex; // GL texture name
    unsigned input_size[2];
    unsigned tex_size[2];
    float coord[8]; // four corners, triangle-strip order
};

// What the GL driver hands to set_params for one draw.
struct shader_params
{
    void *data;                   // driver data
    const gl_tex_info *info;      // the frame
    const gl_tex_info *prev_info; // previous frames, newest first
    unsigned prev_info_cnt;       // entries of prev_info (63 at most are read)
    const gl_tex_info *feedback_info;
    const gl_tex_info *fbo_info; // earlier passes
    unsigned fbo_info_cnt;
    unsigned width, height; // input size
    unsigned tex_width, tex_height;
    unsigned out_width, out_height;
    uint64_t frame_counter;
};

struct shader_coords
{
    const float *vertex;
    const float *color;
    const float *tex_coord;
    const float *lut_tex_coord;
    unsigned vertices;
};

enum shader_uniform_type
{
    UNIFORM_1F = 0,
    UNIFORM_2F,
    UNIFORM_3F,
    UNIFORM_4F,
    UNIFORM_1FV,
    UNIFORM_2FV,
    UNIFORM_3FV,
    UNIFORM_4FV,
    UNIFORM_1I
};

struct shader_uniform_info
{
    int location;
    unsigned type; // shader_uniform_type
    const char *name;
    unsigned shader_idx; // program index when looked up by name
    bool lookup_by_name;
    const float *floatv;
    int integer;
    float f[4];
};

struct shader_program_info
{
    const char *vertex;
    const char *fragment;
    bool is_file;
};

struct shader_backend_t
{
    void *(*init)(void *driver_data, const char *path);
    void (*init_menu_shaders)(void *data);
    void (*deinit)(void *data);
    void (*set_params)(const shader_params *params, void *data);
    void (*set_uniform_parameter)(void *data, const shader_uniform_info *param);
    bool (*compile_program)(void *data, unsigned idx, unsigned slot,
                            const shader_program_info *program);
    void (*use)(void *driver_data, void *data, unsigned idx, bool set_active);
    unsigned (*num_shaders)(void *data);
    bool (*filter_type)(void *data, unsigned index, bool *smooth);
    unsigned (*wrap_type)(void *data, unsigned index);
    void (*shader_scale)(void *data, unsigned index, video_shader_fbo_scale_t *scale);
    bool (*set_coords)(void *data, const shader_coords *coords);
    bool (*set_mvp)(void *data, const float *mat4);
    unsigned (*get_prev_textures)(void *data);
    bool (*get_feedback_pass)(void *data, unsigned *pass);
    bool (*mipmap_input)(void *data, unsigned index);
    video_shader_t *(*get_current_shader)(void *data);
    void (*get_flags)(uint32_t *flags);
    unsigned type; // shader_type_t
    const char *ident;
};

// The shader back ends in order of preference, null-terminated.
extern const shader_backend_t *const shader_backends[];

#endif
