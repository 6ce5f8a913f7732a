// The "gl" video driver's state and the operations its parts share: set-up and services in
// gl.cpp, the frame path, pass chain and read-back in gl_frame.cpp, the menu drawing and the
// raster font in gl_display.cpp.
#ifndef GFX_BACKENDS_GL_COMMON_H
#define GFX_BACKENDS_GL_COMMON_H

#include <cstddef>
#include <cstdint>

#include <GLES3/gl3.h>

#include <GLES2/gl2ext.h>

#include "4_platform/gfx/shaders/drivers/shader_backend.h"
#include "4_platform/gfx/video/video_context_driver.h"
#include "4_platform/gfx/video/video_driver.h"

struct scaler_ctx;

#define GL_MAX_TEXTURES 64
#define GL_MAX_FBO_PASSES 64
#define GL_PBO_READBACK_SLOTS 4

struct gl_fbo_rect
{
    unsigned img_width;
    unsigned img_height;
    unsigned max_img_width;
    unsigned max_img_height;
    unsigned width;
    unsigned height;
};

struct gl_fbo_chain
{
    int fbo_pass;
    GLuint fbo[GL_MAX_FBO_PASSES];
    GLuint fbo_texture[GL_MAX_FBO_PASSES];
    GLuint hw_render_depth[GL_MAX_TEXTURES];
    video_shader_fbo_scale_t fbo_scale[GL_MAX_FBO_PASSES];
    gl_fbo_rect fbo_rect[GL_MAX_FBO_PASSES];
    bool egl_images;
    bool has_fp_fbo;
    bool hw_render_depth_init;
    // A pass asked for more than a frame can afford (gl_fbo_chain_recompute): the pass and the
    // size it asked for. The preset is then refused.
    bool too_large;
    int too_large_pass;
    double too_large_width;
    double too_large_height;
    // The GPU's size limit cut a pass (said once a chain).
    bool told_clamped;
};

// What a frame can afford of a pass chain: in each direction a pass is at most this many times
// the larger of the output (viewport or window) and the frame texture, and the chain's
// textures together take at most GL_FBO_CHAIN_MAX_BYTES.
#define GL_FBO_PASS_SCALE_MAX 8.0
#define GL_FBO_CHAIN_MAX_BYTES (512ull << 20)

struct gl_driver_state
{
    const shader_backend_t *shader;
    void *shader_data;

    const video_context_driver_t *ctx_driver;
    void *ctx_data;

    gl_fbo_chain *chain;

    unsigned textures;
    unsigned tex_index;
    GLuint texture[GL_MAX_TEXTURES];
    unsigned last_width[GL_MAX_TEXTURES];
    unsigned last_height[GL_MAX_TEXTURES];

    GLuint hw_render_fbo[GL_MAX_TEXTURES];

    GLenum internal_fmt;
    GLenum texture_fmt;
    GLenum texture_type;
    unsigned base_size;
    unsigned tex_w;
    unsigned tex_h;
    GLenum tex_min_filter;
    GLenum tex_mag_filter;
    // Texture i samples nearest in place of tex_min_filter and tex_mag_filter: a core's picture
    // drawn pixel for pixel (gl_frame).
    bool tex_nearest[GL_MAX_TEXTURES];
    GLenum wrap_mode;

    unsigned video_width;
    unsigned video_height;
    unsigned vp_out_width;
    unsigned vp_out_height;
    unsigned rotation;

    video_viewport_t vp;
    float mvp[16];
    float mvp_no_rot[16];

    shader_coords coords;
    const float *vertex_ptr;
    // The core's hardware framebuffer holds its picture top row first (drawn turned over).
    bool hw_render_top_row_first;
    float white_color[16];

    gl_tex_info tex_info;
    gl_tex_info prev_info[GL_MAX_TEXTURES];

    uint8_t *empty_buf;
    uint8_t *conv_buffer;
    uint8_t *readback_buffer_screenshot;
    scaler_ctx *scaler;

    bool have_fbo_feedback;
    unsigned fbo_feedback_pass;
    GLuint fbo_feedback;
    GLuint fbo_feedback_texture;

    GLuint menu_texture;
    float menu_texture_alpha;
    // Set between the display's blend begin and end while the stock blend program is in use.
    bool display_blending;
    bool menu_texture_enable;
    bool menu_texture_full_screen;

    unsigned overlays;
    GLuint *overlay_tex;
    float *overlay_vertex_coord;
    float *overlay_tex_coord;
    float *overlay_color_coord;
    // The overlay's images packed into one texture (0: each image has its own), each image's place
    // in it (u, v, width, height: 4 floats an image), and the triangles a frame draws in one call.
    GLuint overlay_atlas;
    float *overlay_atlas_rect;
    float *overlay_batch;
    bool overlay_enable;
    bool overlay_full_screen;

    // GPU recording: the viewport's pixels of the last frame, read every frame.
    GLuint pbo_readback[GL_PBO_READBACK_SLOTS];
    bool pbo_readback_valid[GL_PBO_READBACK_SLOTS];
    unsigned pbo_readback_index;
    unsigned pbo_readback_width;
    unsigned pbo_readback_height;
    bool pbo_readback_enable;
    // Set when a frame filled the pending screenshot buffer.
    bool readback_done;
    // Drawing the last presented frame again, exactly (history and feedback as they were for it).
    bool replaying;
    uint64_t last_frame_count;
    gl_tex_info replay_prev_info[GL_MAX_TEXTURES];

    bool vsync;
    bool fullscreen;
    bool keep_aspect;
    bool should_resize;
    bool quitting;
    bool have_fbo;
    bool hw_render_use;
    bool core_context_in_use;
    bool shared_context_use;
    bool tex_mipmap;
    bool have_mipmap;
    bool have_es2_compat;
    bool have_sync;
    bool fbo_inited;
    bool hw_render_fbo_init;
    bool video_info_smooth;
    // The last frame drawn showed the core's picture alone (no menu, text, overlay or preset),
    // and how many repeats of it have not been drawn again since.
    bool last_frame_plain;
    unsigned repeats_not_drawn;
    // The menu texture was loaded since the last drawn frame; the last frame drawn was an idle
    // menu's, and how many of its repeats have not been drawn again since.
    bool menu_texture_new;
    bool last_frame_idle_menu;
    unsigned last_menu_render_count;
    unsigned idle_menu_repeats_not_drawn;
    // The swap interval in force (0: swaps do not wait for the display).
    int swap_interval;
    // The surface is never shown (off-screen, no display): a plain frame is drawn into it only
    // when something reads it.
    bool surface_unseen;

    PFNGLTEXSTORAGE2DEXTPROC tex_storage_2d;
    PFNGLEGLIMAGETARGETTEXTURE2DOESPROC egl_image_target;
};

// Capability ids of gl_check_capability.
enum gl_capability
{
    GL_CAPS_NONE = 0,
    GL_CAPS_EGLIMAGE = 1,
    GL_CAPS_SYNC = 2,
    GL_CAPS_MIPMAP = 3,
    GL_CAPS_VAO = 4,
    GL_CAPS_FBO = 5,
    GL_CAPS_ARGB8 = 6,
    GL_CAPS_DEBUG = 7,
    GL_CAPS_PACKED_DEPTH_STENCIL = 8,
    GL_CAPS_ES2_COMPAT = 9,
    GL_CAPS_UNPACK_ROW_LENGTH = 10,
    GL_CAPS_FULL_NPOT_SUPPORT = 11,
    GL_CAPS_SRGB_FBO_ES3 = 12,
    GL_CAPS_SRGB_FBO = 13,
    GL_CAPS_FP_FBO = 14,
    GL_CAPS_BGRA8888 = 15,
    GL_CAPS_GLES3_SUPPORTED = 16,
    GL_CAPS_TEX_STORAGE = 17,
    GL_CAPS_TEX_STORAGE_EXT = 18
};

extern const video_driver_t video_gl;

bool gl_check_capability(gl_driver_state *gl, unsigned id);
bool gl_query_extension(gl_driver_state *gl, const char *ext);
// The GL version text parsed as "OpenGL ES %u.%u" (0.0 when it does not parse).
void gl_gles_version(unsigned *major, unsigned *minor);
// A heap copy of the pending GL error's text, or null when there is none.
char *gl_check_error(void);

void gl_bind_hw_render(gl_driver_state *gl, bool enable);
void gl_tex_image_2d(gl_driver_state *gl, GLenum internal_fmt, unsigned width, unsigned height,
                     GLenum fmt, GLenum type, const void *data);
// Loads pixels into a bound texture name: wrap type of a preset, filter kind 0 linear, 1 nearest,
// 2 mipmapped linear, 3 mipmapped nearest.
// The levels below the first of the bound texture from its first level's RGBA8 (or BGRA8) pixels.
void gl_upload_mipmaps(GLenum fmt, unsigned width, unsigned height, const uint8_t *pixels);
void gl_load_texture_image(gl_driver_state *gl, GLuint tex, unsigned wrap, unsigned filter,
                           unsigned alignment, unsigned width, unsigned height, const void *pixels,
                           unsigned bpp);
GLenum gl_min_filter_to_mag(GLenum filter);
unsigned gl_wrap_type_to_enum(unsigned type);
void gl_set_texture_fmts(gl_driver_state *gl, bool rgb32);

// Frame path (gl_frame.cpp).
bool gl_frame(void *data, const void *frame, unsigned width, unsigned height, uint64_t frame_count,
              size_t pitch, const char *msg, video_frame_info_t *video_info);
void gl_set_viewport(void *data, unsigned width, unsigned height, bool force_full,
                     bool allow_rotate);
void gl_set_projection(gl_driver_state *gl, bool allow_rotate);
bool gl_read_viewport(void *data, uint8_t *buffer, bool is_idle);
void gl_fbo_chain_init(gl_driver_state *gl, unsigned width, unsigned height);
void gl_fbo_chain_deinit(gl_driver_state *gl);
void gl_fbo_chain_recompute(gl_driver_state *gl, unsigned width, unsigned height, unsigned vp_width,
                            unsigned vp_height);
void gl_update_input_size(gl_driver_state *gl, unsigned width, unsigned height, bool upload);
// Creates and releases the four pixel-pack buffers of GPU recording.
bool gl_pbo_readback_init(gl_driver_state *gl);
void gl_pbo_readback_deinit(gl_driver_state *gl);
// The viewport's pixels of the last read-back, B, G, R, bottom row first (false when none).
bool gl_pbo_readback_get(gl_driver_state *gl, uint8_t *buffer);

// Screenshots read the viewport back through the driver while it runs.
void screenshot_gl_readback_install(gl_driver_state *gl);
void screenshot_gl_readback_uninstall(gl_driver_state *gl);
// Draws the menu texture (gl_frame.cpp).
void gl_draw_menu_texture(gl_driver_state *gl);

#endif
