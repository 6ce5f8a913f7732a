// The "gl" video driver's frame: upload or adopt the core's image, run it through the preset's
// passes (each into a framebuffer sized by the preset's scale rules, the last into the window),
// draw the menu texture, overlays, widgets and the message, read back and swap.
#include "4_platform/gfx/backends/gl_common.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <gfx/scaler/scaler.h>
#include <log/log.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "4_platform/gfx/fonts/font_driver.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/gfx/video/video_readback.h"
#include "4_platform/gfx/video/video_viewport.h"
#include "4_platform/gfx/widgets/gfx_widgets.h"

// Draws a frame with OpenGL and can read the result back. gl_frame first asks whether the frame is
// a repeat it can skip, then picks a texture from a ring indexed by tex_index, draws it as pass 1,
// and hands over to gl_fbo_chain_render when fbo_inited is set. The helpers talk through
// gl_driver_state: gl->vp follows the target being drawn, vp_out_width and vp_out_height keep the
// size of the picture in the window, and gl->coords holds borrowed array pointers that a helper
// puts back after use. gl_read_viewport re-enters gl_frame with a buffer set, so the read happens
// before the swap.
static const float vertexes[8] = {0, 0, 1, 0, 0, 1, 1, 1};
// Corner order is (0,0), (1,0), (0,1), (1,1), which a triangle strip turns into a full quad; the
// texture coordinates built later as {0,0, a,0, 0,b, a,b} follow the same order.
static const float tex_coords[8] = {0, 0, 1, 0, 0, 1, 1, 1};
// Same corners with y mirrored, so texture row 0 lands at the top of the viewport; the menu
// texture is drawn with it.
static const float vertexes_flipped[8] = {0, 1, 1, 1, 0, 0, 1, 0};
// Texture coordinates of the pass being drawn: one array shared by every pass.
static float fbo_tex_coords[8] = {0, 0, 1, 0, 0, 1, 1, 1};

// Smallest power of two not below v: 0 and 1 give 1, 240 gives 256, 256 stays 256. The second loop
// condition stops at 0x80000000, because one more shift would wrap to 0 and the loop would not
// end.
static unsigned next_pow2(unsigned v)
{
    unsigned p = 1;
    while (p < v && p < 0x80000000u)
        p <<= 1;
    return p;
}

static void matrix_ortho(float *m)
{
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = 2.0f;
    m[5] = 2.0f;
    m[10] = -1.0f;
    m[12] = -1.0f;
    m[13] = -1.0f;
    m[15] = 1.0f;
}

// Computes a times b for column-major matrices, so b is applied to a vertex first and a second.
// The product is built in r and copied at the end, which lets out be the same array as a or b.
static void matrix_multiply(float *out, const float *a, const float *b)
{
    float r[16];
    for (int col = 0; col < 4; col++)
        for (int row = 0; row < 4; row++)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; k++)
                sum += a[k * 4 + row] * b[col * 4 + k];
            r[col * 4 + row] = sum;
        }
    std::memcpy(out, r, sizeof(r));
}

// Fills both matrices: mvp_no_rot for the menu texture, overlays and message background, and mvp
// for the picture. With allow_rotate false the two are equal, as the intermediate passes need; the
// turn is applied once, when the picture goes to the window.
void gl_set_projection(gl_driver_state *gl, bool allow_rotate)
{
    matrix_ortho(gl->mvp_no_rot);
    if (!allow_rotate)
    {
        std::memcpy(gl->mvp, gl->mvp_no_rot, sizeof(gl->mvp));
        return;
    }
    float rad = (float)gl->rotation * 3.14159265358979f / 180.0f;
    float c = std::cos(rad), s = std::sin(rad);
    float rot[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The rotation is the left factor, so it acts after the projection, in clip space, and turns
    // the picture about the centre of the viewport and not about the corner of the unit square.
    matrix_multiply(gl->mvp, rot, gl->mvp_no_rot);
}

// Places the picture inside a width by height area by one of three rules (integer scale, custom
// rectangle, aspect fit), or fills the area when force_full is set or none applies. It writes
// gl->vp, the GL viewport and both matrices together, so a caller that changes the viewport with
// glViewport alone leaves gl->vp as the value to return to.
void gl_set_viewport(void *data, unsigned width, unsigned height, bool force_full,
                     bool allow_rotate)
{
    gl_driver_state *gl = (gl_driver_state *)data;
    settings_t *settings = host_settings();
    int x = 0, y = 0;
    // A zero width or height gives an aspect of 1 and avoids the division; the context's own
    // window_aspect, if present, replaces the ratio of the pixel counts.
    float device = width && height ? (float)width / (float)height : 1.0f;
    if (gl->ctx_driver && gl->ctx_driver->window_aspect)
        device = gl->ctx_driver->window_aspect(gl->ctx_data, width, height);

    if (settings->bools.video_scale_integer && !force_full)
    {
        video_viewport_t vp = {};
        vp.full_width = width;
        vp.full_height = height;
        video_viewport_get_scaled_integer(&vp, width, height, video_driver_get_aspect_ratio(),
                                          gl->keep_aspect);
        x = vp.x;
        y = vp.y;
        width = vp.width;
        height = vp.height;
    }
    else if (gl->keep_aspect && !force_full)
    {
        float desired = video_driver_get_aspect_ratio();
        if (settings->uints.aspect_ratio_index == ASPECT_RATIO_CUSTOM &&
            video_viewport_custom_is_set())
        {
            const video_viewport_t *custom = video_viewport_get_custom();
            x = custom->x;
            // The custom rectangle counts y from the top while GL counts from the bottom. In a
            // window 1080 high, y = 100 and height = 800 give 1080 - 100 - 800 = 180.
            y = (int)gl->video_height - custom->y - (int)custom->height;
            width = custom->width;
            height = custom->height;
        }
        else if (std::fabs(device - desired) >= 0.0001f)
        {
            if (device > desired)
            {
                // Window wider than the picture: bars go left and right. For 1920x1080 and a 4:3
                // picture, desired / device is 0.75, so delta = 0.375, x = 1920 * 0.125 = 240 and
                // width = 2 * 1920 * 0.375 = 1440. x has to be computed before width is
                // overwritten.
                float delta = (desired / device - 1.0f) / 2.0f + 0.5f;
                x = (int)roundf((float)width * (0.5f - delta));
                width = (unsigned)roundf(2.0f * (float)width * delta);
            }
            else
            {
                // Window narrower than the picture: the same sum on the height. For 1280x960 and a
                // 16:9 picture delta is again 0.375, giving y = 120 and height = 720.
                float delta = (device / desired - 1.0f) / 2.0f + 0.5f;
                y = (int)roundf((float)height * (0.5f - delta));
                height = (unsigned)roundf(2.0f * (float)height * delta);
            }
        }
    }
    gl->vp.x = x;
    gl->vp.y = y;
    gl->vp.width = width;
    gl->vp.height = height;
    glViewport(x, y, (GLsizei)width, (GLsizei)height);
    gl_set_projection(gl, allow_rotate);
    // The pass chain sizes its viewport-scaled passes from these two fields, since gl->vp is
    // overwritten with each pass's own size while the chain runs. A forced full viewport is not
    // the picture's size, so it leaves them alone.
    if (!force_full)
    {
        gl->vp_out_width = width;
        gl->vp_out_height = height;
    }
}

// Pass chain.

void gl_fbo_chain_recompute(gl_driver_state *gl, unsigned width, unsigned height, unsigned vp_width,
                            unsigned vp_height)
{
    gl_fbo_chain *chain = gl->chain;
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    // If the driver reports no limit, 4096 is assumed.
    const double gpu_limit = max_size > 0 ? (double)max_size : 4096.0;
    double src_w = width, src_h = height;
    double prev_max_w = gl->tex_w, prev_max_h = gl->tex_h;
    // At 90 or 270 degrees the final pass turns the picture, so a pass scaled to the viewport has
    // to be rendered with width and height exchanged to match the window after the turn.
    if (gl->rotation % 180 == 90)
    {
        unsigned t = vp_width;
        vp_width = vp_height;
        vp_height = t;
    }
    // What a frame affords a pass in each direction (see GL_FBO_PASS_SCALE_MAX).
    auto larger = [](unsigned a, unsigned b, unsigned c) { return std::max(a, std::max(b, c)); };
    // The budget for a pass is a multiple of the largest of viewport, window and input in that
    // direction. Sizes are kept in double here so that a huge scale factor can be compared before
    // it is narrowed to unsigned.
    const double afford_w =
        GL_FBO_PASS_SCALE_MAX * larger(vp_width, gl->video_width, std::max(gl->tex_w, width));
    const double afford_h =
        GL_FBO_PASS_SCALE_MAX * larger(vp_height, gl->video_height, std::max(gl->tex_h, height));
    bool clamped = false;
    uint64_t bytes = 0;
    for (int i = 0; i < chain->fbo_pass; i++)
    {
        const video_shader_fbo_scale_t *scale = &chain->fbo_scale[i];
        gl_fbo_rect *rect = &chain->fbo_rect[i];
        double w, h, max_w, max_h;
        switch (scale->type_x)
        {
            case SHADER_SCALE_ABSOLUTE:
                w = max_w = scale->abs_x;
                break;
            case SHADER_SCALE_VIEWPORT:
                w = max_w = (double)scale->scale_x * vp_width;
                break;
            default:
                // A source-scaled pass multiplies the previous pass's size, so factors accumulate:
                // a 320 wide frame through two passes of 2.0 gives 640 and then 1280. The max
                // variant starts from tex_w instead of the frame's width.
                w = src_w * scale->scale_x;
                max_w = prev_max_w * scale->scale_x;
                break;
        }
        switch (scale->type_y)
        {
            case SHADER_SCALE_ABSOLUTE:
                h = max_h = scale->abs_y;
                break;
            case SHADER_SCALE_VIEWPORT:
                h = max_h = (double)scale->scale_y * vp_height;
                break;
            default:
                h = src_h * scale->scale_y;
                max_h = prev_max_h * scale->scale_y;
                break;
        }
        // Records the first pass over budget and keeps it, because the flag is cleared only in
        // gl_fbo_chain_init. The comparisons are written as !(a <= b) so that a NaN from a bad
        // scale counts as too large instead of slipping through.
        if (!chain->too_large && (!(max_w <= afford_w) || !(max_h <= afford_h)))
        {
            chain->too_large = true;
            chain->too_large_pass = i;
            chain->too_large_width = max_w;
            chain->too_large_height = max_h;
        }
        // No pass takes more than a frame affords, nor more than the GPU holds.
        double *values[4] = {&w, &h, &max_w, &max_h};
        const double limits[4] = {afford_w, afford_h, afford_w, afford_h};
        for (int v = 0; v < 4; v++)
        {
            double limit = std::min(limits[v], gpu_limit);
            // Only sizes beyond the GPU's limit count as clamped for the warning; a size over the
            // frame's budget is reported through too_large instead. NaN is replaced by the limit
            // and negative values by 0, so the casts to unsigned below get a value they can
            // represent.
            clamped |= !(*values[v] <= gpu_limit);
            if (!(*values[v] <= limit))
                *values[v] = limit;
            if (*values[v] < 0)
                *values[v] = 0;
        }
        rect->img_width = (unsigned)w;
        rect->img_height = (unsigned)h;
        rect->max_img_width = (unsigned)max_w;
        rect->max_img_height = (unsigned)max_h;
        // Memory is estimated as the square power-of-two texture gl_check_fbo_dimensions would
        // allocate, at 4 bytes a texel. A largest image of 640x480 counts as 1024 * 1024 * 4, that
        // is 4 MiB.
        uint64_t side = next_pow2(std::max(rect->max_img_width, rect->max_img_height));
        bytes += side * side * 4;
        // The next pass scales from the clamped size, which is what it will really read.
        src_w = w;
        src_h = h;
        prev_max_w = max_w;
        prev_max_h = max_h;
    }
    if (!chain->too_large && bytes > GL_FBO_CHAIN_MAX_BYTES)
    {
        chain->too_large = true;
        // Pass -1 with zero sizes means the sum of the passes broke the budget, not a single pass.
        chain->too_large_pass = -1;
        chain->too_large_width = chain->too_large_height = 0;
    }
    // This function runs during frames, so told_clamped limits the warning to one until the chain
    // is initialised again.
    if (clamped && !chain->too_large && !chain->told_clamped)
    {
        log_warn("[GL]: FBO textures exceeded maximum size of GPU (%dx%d). Resizing to fit.\n",
                 (int)gpu_limit, (int)gpu_limit);
        chain->told_clamped = true;
    }
}

// Sets up storage and sampling for texture i of the chain, or for the feedback texture of that
// pass. It allocates rect width by height, so those must be final before the call.
static void gl_create_fbo_texture(gl_driver_state *gl, unsigned i, GLuint texture)
{
    // Shader passes count from 1: texture i is written by pass i + 1 and sampled by pass i + 2.
    // Filter, wrap and mipmap settings belong to the reader, so texture 0 takes those of pass 2.
    unsigned idx = i + 2;
    bool mipmap = gl->shader->mipmap_input && gl->shader->mipmap_input(gl->shader_data, idx);
    bool smooth = host_settings()->bools.video_smooth;
    bool pass_smooth = false;
    // The user's smoothing setting is the default; a filter named by the pass wins over it.
    if (gl->shader->filter_type && gl->shader->filter_type(gl->shader_data, idx, &pass_smooth))
        smooth = pass_smooth;
    GLenum min_filter = mipmap ? (smooth ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST)
                               : (smooth ? GL_LINEAR : GL_NEAREST);
    GLenum mag_filter = gl_min_filter_to_mag(min_filter);
    GLenum wrap = gl_wrap_type_to_enum(
        gl->shader->wrap_type ? gl->shader->wrap_type(gl->shader_data, idx) : 0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (GLint)wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (GLint)wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (GLint)mag_filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (GLint)min_filter);
    // The request is reported but not honoured: the storage below is 8-bit RGBA either way.
    if (gl->chain->fbo_scale[i].fp_fbo)
        log_error("[GL]: Floating-point FBO was requested, but is not supported. Falling back to "
                  "UNORM. Result may "
                  "band/clip/etc.!\n");
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, (GLsizei)gl->chain->fbo_rect[i].width,
                 (GLsizei)gl->chain->fbo_rect[i].height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
}

// Wraps the chain's textures, and the feedback texture if there is one, in framebuffers. On
// failure it deletes the framebuffers it made and leaves the textures to gl_fbo_chain_init; on
// both outcomes the window's framebuffer is bound again.
static bool gl_create_fbo_targets(gl_driver_state *gl)
{
    gl_fbo_chain *chain = gl->chain;
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(chain->fbo_pass, chain->fbo);
    for (int i = 0; i < chain->fbo_pass; i++)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, chain->fbo[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               chain->fbo_texture[i], 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            goto error;
    }
    if (gl->fbo_feedback_texture)
    {
        glGenFramebuffers(1, &gl->fbo_feedback);
        glBindFramebuffer(GL_FRAMEBUFFER, gl->fbo_feedback);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               gl->fbo_feedback_texture, 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            goto error;
        // The first frame samples the feedback texture before a pass has been rendered into it,
        // and glTexImage2D with a null pointer leaves its contents undefined, so it starts out as
        // transparent black.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
error:
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(chain->fbo_pass, chain->fbo);
    if (gl->fbo_feedback)
        glDeleteFramebuffers(1, &gl->fbo_feedback);
    gl->fbo_feedback = 0;
    log_error("[GL]: Failed to set up frame buffer objects. Multi-pass shading will not work.\n");
    return false;
}

// Builds the pass chain for the current preset: reads the scale rules, sizes the passes, then
// creates textures and framebuffers. fbo_inited becomes true only at the very end, so after an
// early return or failure gl_frame draws straight to the window. It expects no live chain, since
// it overwrites the stored names; gl_fbo_chain_deinit releases an earlier one.
void gl_fbo_chain_init(gl_driver_state *gl, unsigned fbo_width, unsigned fbo_height)
{
    gl_fbo_chain *chain = gl->chain;
    if (!gl->shader || !gl->shader->num_shaders)
        return;
    unsigned shaders = gl->shader->num_shaders(gl->shader_data);
    if (shaders == 0)
        return;
    chain->too_large = false;
    chain->told_clamped = false;
    video_shader_fbo_scale_t scale = {}, scale_last = {};
    gl->shader->shader_scale(gl->shader_data, 1, &scale);
    gl->shader->shader_scale(gl->shader_data, shaders, &scale_last);
    // A single pass without a scale rule can draw directly to the window and needs no framebuffer.
    if (shaders == 1 && !scale.valid)
        return;
    if (!gl->have_fbo)
    {
        log_error(
            "[GL]: Failed to locate FBO functions. Won't be able to use render-to-texture.\n");
        return;
    }
    // The last pass normally draws into the window, so three passes need two framebuffers. If the
    // last one has its own scale it needs a framebuffer too, and a further draw then brings its
    // result to the window: three passes, three framebuffers.
    chain->fbo_pass = (int)shaders - 1;
    if (scale_last.valid)
        chain->fbo_pass++;
    // The chain's per-pass arrays and the fbo_info array in gl_fbo_chain_render are indexed up to
    // this count.
    if (chain->fbo_pass > GL_MAX_FBO_PASSES)
        chain->fbo_pass = GL_MAX_FBO_PASSES;
    // A pass without a rule keeps its input's size: source scaling by 1.0.
    if (!scale.valid)
    {
        scale.scale_x = scale.scale_y = 1.0f;
        scale.type_x = scale.type_y = SHADER_SCALE_SOURCE;
        scale.valid = true;
    }
    chain->fbo_scale[0] = scale;
    for (int i = 1; i < chain->fbo_pass; i++)
    {
        gl->shader->shader_scale(gl->shader_data, (unsigned)i + 1, &chain->fbo_scale[i]);
        if (!chain->fbo_scale[i].valid)
        {
            chain->fbo_scale[i].scale_x = chain->fbo_scale[i].scale_y = 1.0f;
            chain->fbo_scale[i].type_x = chain->fbo_scale[i].type_y = SHADER_SCALE_SOURCE;
            chain->fbo_scale[i].valid = true;
        }
    }
    // The sizes depend on the vp_out fields, so gl_set_viewport must have run without force_full
    // for viewport-scaled passes to come out right.
    gl_fbo_chain_recompute(gl, fbo_width, fbo_height, gl->vp_out_width, gl->vp_out_height);
    // A chain a frame cannot afford gets no textures: its preset is refused (gl_set_shader).
    if (chain->too_large)
    {
        chain->fbo_pass = 0;
        return;
    }
    for (int i = 0; i < chain->fbo_pass; i++)
    {
        // Width and height are rounded separately here: a 320x240 image gets a 512x256 texture,
        // and the image uses just the lower-left part of it. The texture coordinates in pass_info
        // make up for the difference.
        chain->fbo_rect[i].width = next_pow2(chain->fbo_rect[i].img_width);
        chain->fbo_rect[i].height = next_pow2(chain->fbo_rect[i].img_height);
        log_info("[GL]: Creating FBO %d @ %ux%u\n", i, chain->fbo_rect[i].width,
                 chain->fbo_rect[i].height);
    }
    unsigned feedback = 0;
    gl->have_fbo_feedback =
        gl->shader->get_feedback_pass && gl->shader->get_feedback_pass(gl->shader_data, &feedback);
    if (gl->have_fbo_feedback)
    {
        // The feedback pass must have a framebuffer whose output can be kept. A pass that draws to
        // the window has none, so feedback is turned off and gl_frame passes the input texture in
        // its place.
        if ((int)feedback < chain->fbo_pass)
        {
            gl->fbo_feedback_pass = feedback;
            log_info("[GL]: Creating feedback FBO %d @ %ux%u\n", feedback,
                     chain->fbo_rect[feedback].width, chain->fbo_rect[feedback].height);
        }
        else
        {
            log_warn("[GL]: Tried to create feedback FBO of pass #%u, but there are only %d FBO "
                     "passes. Will use "
                     "input texture as feedback texture.\n",
                     feedback, chain->fbo_pass);
            gl->have_fbo_feedback = false;
        }
    }
    glGenTextures(chain->fbo_pass, chain->fbo_texture);
    for (int i = 0; i < chain->fbo_pass; i++)
        gl_create_fbo_texture(gl, (unsigned)i, chain->fbo_texture[i]);
    // Feedback needs a second texture with the same size and settings as the pass's own, because
    // the two change places after a frame.
    if (gl->have_fbo_feedback)
    {
        glGenTextures(1, &gl->fbo_feedback_texture);
        gl_create_fbo_texture(gl, gl->fbo_feedback_pass, gl->fbo_feedback_texture);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    if (!gl_create_fbo_targets(gl))
    {
        // The framebuffers are already gone at this point. Zeroing the names and the count leaves
        // gl_fbo_chain_deinit nothing to delete a second time.
        glDeleteTextures(chain->fbo_pass, chain->fbo_texture);
        std::memset(chain->fbo_texture, 0, sizeof(chain->fbo_texture));
        std::memset(chain->fbo, 0, sizeof(chain->fbo));
        if (gl->fbo_feedback_texture)
            glDeleteTextures(1, &gl->fbo_feedback_texture);
        gl->fbo_feedback_texture = 0;
        gl->have_fbo_feedback = false;
        chain->fbo_pass = 0;
        log_error("[GL]: Failed to create FBO targets. Will continue without FBO.\n");
        return;
    }
    gl->fbo_inited = true;
}

// Releases the chain and returns the state to "no chain". It accepts a missing chain and can be
// called after a failed init or twice, because names and the pass count are zeroed once deleted.
void gl_fbo_chain_deinit(gl_driver_state *gl)
{
    gl_fbo_chain *chain = gl->chain;
    if (!chain)
        return;
    if (gl->fbo_feedback)
        glDeleteFramebuffers(1, &gl->fbo_feedback);
    if (gl->fbo_feedback_texture)
        glDeleteTextures(1, &gl->fbo_feedback_texture);
    gl->fbo_inited = false;
    gl->have_fbo_feedback = false;
    gl->fbo_feedback_pass = 0;
    gl->fbo_feedback = 0;
    gl->fbo_feedback_texture = 0;
    if (chain->fbo_pass > 0)
    {
        glDeleteFramebuffers(chain->fbo_pass, chain->fbo);
        glDeleteTextures(chain->fbo_pass, chain->fbo_texture);
    }
    std::memset(chain->fbo, 0, sizeof(chain->fbo));
    std::memset(chain->fbo_texture, 0, sizeof(chain->fbo_texture));
    chain->fbo_pass = 0;
}

// Makes framebuffer 0 the target of pass 1. The viewport is the image size, not the larger texture
// size, and rotation is off because the draw to the window applies it. gl->coords.vertex is
// pointed at the plain unit quad, which gl_fbo_chain_render swaps for vertex_ptr before the final
// draw.
static void gl_start_frame_fbo(gl_driver_state *gl)
{
    glBindTexture(GL_TEXTURE_2D, gl->texture[gl->tex_index]);
    glBindFramebuffer(GL_FRAMEBUFFER, gl->chain->fbo[0]);
    gl->vp.x = 0;
    gl->vp.y = 0;
    gl->vp.width = gl->chain->fbo_rect[0].img_width;
    gl->vp.height = gl->chain->fbo_rect[0].img_height;
    glViewport(0, 0, (GLsizei)gl->vp.width, (GLsizei)gl->vp.height);
    gl_set_projection(gl, false);
    gl->coords.vertex = vertexes;
}

// Replaces a pass's texture with one of the rect's current width and height, which the caller must
// have updated first. The new texture has a new name, so it has to be attached to the framebuffer
// again; the function leaves that framebuffer and texture bound.
static void gl_recreate_fbo(gl_driver_state *gl, unsigned i, GLuint *texture)
{
    GLuint fbo = i < (unsigned)gl->chain->fbo_pass ? gl->chain->fbo[i] : 0;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glDeleteTextures(1, texture);
    glGenTextures(1, texture);
    glBindTexture(GL_TEXTURE_2D, *texture);
    gl_tex_image_2d(gl, GL_RGBA, gl->chain->fbo_rect[i].width, gl->chain->fbo_rect[i].height,
                    GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, *texture, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        log_warn("[GL]: Failed to reinitialize FBO texture.\n");
}

// Enlarges chain textures that can no longer hold the largest image of their pass. It relies on
// gl_fbo_chain_recompute having refreshed the max sizes, and it may leave another framebuffer and
// texture bound, which is why gl_frame calls gl_start_frame_fbo again after it.
static void gl_check_fbo_dimensions(gl_driver_state *gl)
{
    gl_fbo_chain *chain = gl->chain;
    for (int i = 0; i < chain->fbo_pass; i++)
    {
        gl_fbo_rect *rect = &chain->fbo_rect[i];
        if (rect->max_img_width > rect->width || rect->max_img_height > rect->height)
        {
            unsigned largest = rect->max_img_width > rect->max_img_height ? rect->max_img_width
                                                                          : rect->max_img_height;
            // Growth goes to a square: a largest image of 1440x1080 in a 1024x1024 texture gives
            // 2048x2048. Textures are not shrunk, so resizing a window back and forth does not
            // reallocate them each time.
            rect->width = rect->height = next_pow2(largest);
            gl_recreate_fbo(gl, (unsigned)i, &chain->fbo_texture[i]);
            // The feedback texture trades places with the pass's own after a frame, so both must
            // have the same size. The new one is cleared because the next frame reads it before it
            // is written.
            if (gl->have_fbo_feedback && (unsigned)i == gl->fbo_feedback_pass)
            {
                GLuint fb = gl->fbo_feedback;
                glBindFramebuffer(GL_FRAMEBUFFER, fb);
                glDeleteTextures(1, &gl->fbo_feedback_texture);
                glGenTextures(1, &gl->fbo_feedback_texture);
                glBindTexture(GL_TEXTURE_2D, gl->fbo_feedback_texture);
                gl_tex_image_2d(gl, GL_RGBA, rect->width, rect->height, GL_RGBA, GL_UNSIGNED_BYTE,
                                nullptr);
                glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                       gl->fbo_feedback_texture, 0);
                glClearColor(0, 0, 0, 0);
                glClear(GL_COLOR_BUFFER_BIT);
            }
            log_info("[GL]: Recreating FBO texture #%d: %ux%u\n", i, rect->width, rect->height);
        }
    }
}

// Describes a pass's output for the shaders that read it, and as a side effect loads the same
// coordinates into the shared fbo_tex_coords. The pass drawn next therefore samples the texture
// described by the latest call, so the call must come right before its draw.
static void pass_info(gl_tex_info *info, GLuint tex, const gl_fbo_rect *rect)
{
    info->tex = tex;
    info->input_size[0] = rect->img_width;
    info->input_size[1] = rect->img_height;
    info->tex_size[0] = rect->width;
    info->tex_size[1] = rect->height;
    // Share of the texture the image covers: 320 of 512 gives 0.625 and 240 of 256 gives 0.9375.
    // An empty texture gives 0 instead of a division by zero.
    float a = rect->width ? (float)rect->img_width / (float)rect->width : 0.0f;
    float b = rect->height ? (float)rect->img_height / (float)rect->height : 0.0f;
    float coord[8] = {0, 0, a, 0, 0, b, a, b};
    std::memcpy(info->coord, coord, sizeof(coord));
    std::memcpy(fbo_tex_coords, coord, sizeof(coord));
}

// Gathers what a pass may read as shader inputs: the current frame, earlier frames, the feedback
// image and the outputs of earlier passes. The struct holds pointers into gl and into the caller's
// arrays.
static void gl_set_params(gl_driver_state *gl, unsigned width, unsigned height, unsigned out_w,
                          unsigned out_h, uint64_t frame_count, const gl_tex_info *feedback,
                          const gl_tex_info *fbo_info, unsigned fbo_count)
{
    shader_params params = {};
    params.data = gl;
    params.width = width;
    params.height = height;
    params.tex_width = gl->tex_w;
    params.tex_height = gl->tex_h;
    params.out_width = out_w;
    params.out_height = out_h;
    params.frame_counter = frame_count;
    params.info = &gl->tex_info;
    params.prev_info = gl->prev_info;
    // One texture of the ring is the current frame, so a ring of 4 offers 3 earlier ones and a
    // ring of 1 offers none.
    params.prev_info_cnt = gl->textures > 1 ? gl->textures - 1 : 0;
    params.feedback_info = feedback;
    params.fbo_info = fbo_info;
    params.fbo_info_cnt = fbo_count;
    gl->shader->set_params(&params, gl->shader_data);
}

static void gl_set_coords(gl_driver_state *gl, const float *mvp)
{
    gl->shader->set_coords(gl->shader_data, &gl->coords);
    gl->shader->set_mvp(gl->shader_data, mvp);
}

// Runs the chain from pass 2 on; gl_frame has already drawn pass 1 into framebuffer 0. Step i
// binds framebuffer i, reads texture i - 1 and uses shader pass i + 1, and the last draw goes to
// the window. fbo_info grows by one entry a step, so a pass can see the outputs of the passes
// before it.
static void gl_fbo_chain_render(gl_driver_state *gl, uint64_t frame_count,
                                const gl_tex_info *feedback)
{
    gl_fbo_chain *chain = gl->chain;
    gl_tex_info fbo_info[GL_MAX_FBO_PASSES];
    unsigned fbo_count = 0;
    for (int i = 1; i < chain->fbo_pass; i++)
    {
        const gl_fbo_rect *prev = &chain->fbo_rect[i - 1];
        pass_info(&fbo_info[fbo_count++], chain->fbo_texture[i - 1], prev);
        glBindFramebuffer(GL_FRAMEBUFFER, chain->fbo[i]);
        gl->shader->use(gl, gl->shader_data, (unsigned)i + 1, true);
        glBindTexture(GL_TEXTURE_2D, chain->fbo_texture[i - 1]);
        // glGenerateMipmap works on the bound texture, so it must follow the bind, and it runs
        // here because the previous pass has just rewritten level 0.
        if (gl->shader->mipmap_input(gl->shader_data, (unsigned)i + 1) && gl->have_mipmap)
            glGenerateMipmap(GL_TEXTURE_2D);
        glClear(GL_COLOR_BUFFER_BIT);
        gl->vp.x = 0;
        gl->vp.y = 0;
        gl->vp.width = chain->fbo_rect[i].img_width;
        gl->vp.height = chain->fbo_rect[i].img_height;
        glViewport(0, 0, (GLsizei)gl->vp.width, (GLsizei)gl->vp.height);
        gl_set_projection(gl, false);
        gl->coords.tex_coord = fbo_tex_coords;
        gl_set_params(gl, prev->img_width, prev->img_height, chain->fbo_rect[i].img_width,
                      chain->fbo_rect[i].img_height, frame_count, feedback, fbo_info, fbo_count);
        gl->coords.vertices = 4;
        gl_set_coords(gl, gl->mvp);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    const gl_fbo_rect *last = &chain->fbo_rect[chain->fbo_pass - 1];
    pass_info(&fbo_info[fbo_count++], chain->fbo_texture[chain->fbo_pass - 1], last);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl->shader->use(gl, gl->shader_data, (unsigned)chain->fbo_pass + 1, true);
    glBindTexture(GL_TEXTURE_2D, chain->fbo_texture[chain->fbo_pass - 1]);
    if (gl->shader->mipmap_input(gl->shader_data, (unsigned)chain->fbo_pass + 1) && gl->have_mipmap)
        glGenerateMipmap(GL_TEXTURE_2D);
    glClear(GL_COLOR_BUFFER_BIT);
    // This replaces the pass-sized gl->vp with the window's picture rectangle and brings rotation
    // back. It must precede gl_set_params, which passes gl->vp as the output size.
    gl_set_viewport(gl, gl->video_width, gl->video_height, false, true);
    gl->coords.tex_coord = fbo_tex_coords;
    gl_set_params(gl, last->img_width, last->img_height, gl->vp.width, gl->vp.height, frame_count,
                  feedback, fbo_info, fbo_count);
    gl->coords.vertex = gl->vertex_ptr;
    gl->coords.vertices = 4;
    gl_set_coords(gl, gl->mvp);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Draws after the chain expect the frame's own coordinates; the shared array still describes
    // the last pass.
    gl->coords.tex_coord = gl->tex_info.coord;
}

// Frame texture.

static void set_input_coords(gl_driver_state *gl, unsigned width, unsigned height)
{
    float a = (float)width / (float)gl->tex_w;
    float b = (float)height / (float)gl->tex_h;
    float coord[8] = {0, 0, a, 0, 0, b, a, b};
    std::memcpy(gl->tex_info.coord, coord, sizeof(coord));
}

// Keeps tex_info.coord in step with the frame's size. The texture at tex_index must be bound when
// upload is true, since that texture is wiped.
void gl_update_input_size(gl_driver_state *gl, unsigned width, unsigned height, bool upload)
{
    unsigned idx = gl->tex_index;
    unsigned prev = (idx + gl->textures - 1) % gl->textures;
    // This ring slot last held another size. The whole texture is overwritten with the empty
    // buffer first, so that filtering at the new picture's edge does not pick up texels of the old
    // one.
    if ((width != gl->last_width[idx] || height != gl->last_height[idx]) && gl->empty_buf)
    {
        gl->last_width[idx] = width;
        gl->last_height[idx] = height;
        if (upload)
        {
            glPixelStorei(GL_UNPACK_ALIGNMENT, (width & 1) ? 4 : 8);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, (GLsizei)gl->tex_w, (GLsizei)gl->tex_h,
                            gl->texture_fmt, gl->texture_type, gl->empty_buf);
        }
        set_input_coords(gl, width, height);
    }
    else if (width != gl->last_width[prev] || height != gl->last_height[prev])
        set_input_coords(gl, width, height);
}

// Uploads a frame from memory into the bound texture by one of four routes: converted to the other
// channel order, handed over with its row length, packed row by row into conv_buffer, or directly
// when its rows have no padding.
static void gl_copy_frame(gl_driver_state *gl, const video_frame_info_t *info, const void *frame,
                          unsigned width, unsigned height, size_t pitch)
{
    unsigned bpp = gl->base_size;
    unsigned row = width * bpp;
    // GL assumes rows start at multiples of this alignment, so it has to divide the row's byte
    // count. A row of 321 pixels at 2 bytes is 642 bytes, which gives 2.
    unsigned alignment = row % 8 == 0 ? 8 : row % 4 == 0 ? 4 : row % 2 == 0 ? 2 : 1;
    glPixelStorei(GL_UNPACK_ALIGNMENT, (GLint)alignment);
    const void *data = frame;
    if (bpp == 4 && info && info->use_rgba)
    {
        // The scaler context is allocated on first use and kept in gl for later frames. If that
        // fails, the upload is skipped.
        if (!gl->scaler)
            gl->scaler = (scaler_ctx *)std::calloc(1, sizeof(scaler_ctx));
        if (!gl->scaler)
            return;
        video_frame_convert_argb8888_to_abgr8888(gl->scaler, gl->conv_buffer, frame, (int)width,
                                                 (int)height, (int)pitch);
        data = gl->conv_buffer;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }
    else if (gl->have_es2_compat)
    {
        // GL steps over the padding itself. Row length counts pixels, hence pitch / bpp: a pitch
        // of 2048 bytes at 4 bytes a pixel is 512. It is set back to 0 afterwards because the
        // setting persists and would skew later uploads.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, (GLint)(pitch / bpp));
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, (GLsizei)width, (GLsizei)height, gl->texture_fmt,
                        gl->texture_type, frame);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        return;
    }
    else if (pitch != row)
    {
        // Rows carry padding that GL has not been told about, so they are copied close together
        // first.
        const uint8_t *src = (const uint8_t *)frame;
        for (unsigned y = 0; y < height; y++)
            std::memcpy(gl->conv_buffer + (size_t)y * row, src + (size_t)y * pitch, row);
        data = gl->conv_buffer;
    }
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, (GLsizei)width, (GLsizei)height, gl->texture_fmt,
                    gl->texture_type, data);
}

// Menu texture, overlays and the message background.

void gl_draw_menu_texture(gl_driver_state *gl)
{
    float color[16];
    // White with the menu's alpha in the fourth component of each corner: the texture's colours
    // stay and only its opacity changes.
    for (int i = 0; i < 16; i++)
        color[i] = (i % 4 == 3) ? gl->menu_texture_alpha : 1.0f;
    glBindTexture(GL_TEXTURE_2D, gl->menu_texture);
    gl->coords.vertex = vertexes_flipped;
    gl->coords.tex_coord = tex_coords;
    gl->coords.color = color;
    gl->coords.vertices = 4;
    gl->shader->use(gl, gl->shader_data, VIDEO_SHADER_STOCK_BLEND, true);
    gl_set_coords(gl, gl->mvp_no_rot);
    glEnable(GL_BLEND);
    if (gl->menu_texture_full_screen)
    {
        glViewport(0, 0, (GLsizei)gl->video_width, (GLsizei)gl->video_height);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        // gl->vp was not altered for the full-screen draw, so it still holds the rectangle to go
        // back to.
        glViewport(gl->vp.x, gl->vp.y, (GLsizei)gl->vp.width, (GLsizei)gl->vp.height);
    }
    else
    {
        // The display layer's draws (the menu's and the widgets') leave the viewport at their last
        // rectangle: the menu frame goes into the picture's viewport.
        glViewport(gl->vp.x, gl->vp.y, (GLsizei)gl->vp.width, (GLsizei)gl->vp.height);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    glDisable(GL_BLEND);
    gl->coords.vertex = gl->vertex_ptr;
    gl->coords.tex_coord = gl->tex_info.coord;
    gl->coords.color = gl->white_color;
}

// Draws the on-screen overlay images with blending and without the picture's rotation. The shared
// coordinate pointers and the vertex count are put back at the end, because other draws expect a
// four-corner quad.
static void gl_draw_overlays(gl_driver_state *gl)
{
    if (!gl->overlays)
        return;
    glEnable(GL_BLEND);
    if (gl->overlay_full_screen)
        glViewport(0, 0, (GLsizei)gl->video_width, (GLsizei)gl->video_height);
    gl->shader->use(gl, gl->shader_data, VIDEO_SHADER_STOCK_BLEND, true);
    if (gl->overlay_atlas)
    {
        // One texture holds every image: all rectangles go out as triangles in one draw.
        const unsigned n = gl->overlays;
        // overlay_batch is one block split in three: 12 floats of positions, 12 of texture
        // coordinates and 24 of colours per overlay, so it must hold 48 * n floats.
        float *vertex = gl->overlay_batch;
        float *tex = vertex + (size_t)n * 12;
        float *color = tex + (size_t)n * 12;
        // Splits a strip quad into triangles (0,1,2) and (2,1,3). For overlay 1 and k = 5 the
        // corner is 3: floats 14 and 15 of the source positions go to floats 22 and 23 of the
        // batch.
        static const unsigned corner_of[6] = {0, 1, 2, 2, 1, 3};
        for (unsigned i = 0; i < n; i++)
            for (unsigned k = 0; k < 6; k++)
            {
                unsigned c = corner_of[k];
                std::memcpy(&vertex[(i * 6 + k) * 2], &gl->overlay_vertex_coord[i * 8 + c * 2],
                            2 * sizeof(float));
                std::memcpy(&tex[(i * 6 + k) * 2], &gl->overlay_tex_coord[i * 8 + c * 2],
                            2 * sizeof(float));
                std::memcpy(&color[(i * 6 + k) * 4], &gl->overlay_color_coord[i * 16 + c * 4],
                            4 * sizeof(float));
            }
        gl->coords.vertex = vertex;
        gl->coords.tex_coord = tex;
        gl->coords.color = color;
        gl->coords.vertices = 6 * n;
        gl_set_coords(gl, gl->mvp_no_rot);
        glBindTexture(GL_TEXTURE_2D, gl->overlay_atlas);
        glDrawArrays(GL_TRIANGLES, 0, (GLsizei)(6 * n));
    }
    else
    {
        gl->coords.vertex = gl->overlay_vertex_coord;
        gl->coords.tex_coord = gl->overlay_tex_coord;
        gl->coords.color = gl->overlay_color_coord;
        gl->coords.vertices = 4 * gl->overlays;
        gl_set_coords(gl, gl->mvp_no_rot);
        for (unsigned i = 0; i < gl->overlays; i++)
        {
            glBindTexture(GL_TEXTURE_2D, gl->overlay_tex[i]);
            // Without an atlas the images live in separate textures, so each needs its own draw;
            // overlay i owns vertices 4 * i to 4 * i + 3 of the shared arrays.
            glDrawArrays(GL_TRIANGLE_STRIP, (GLint)(4 * i), 4);
        }
    }
    glDisable(GL_BLEND);
    gl->coords.vertex = gl->vertex_ptr;
    gl->coords.tex_coord = gl->tex_info.coord;
    gl->coords.color = gl->white_color;
    gl->coords.vertices = 4;
    if (gl->overlay_full_screen)
        glViewport(gl->vp.x, gl->vp.y, (GLsizei)gl->vp.width, (GLsizei)gl->vp.height);
}

// Draws a plain coloured box behind the message. The font's pixel width and height are divided by
// the window's size to get 0..1 coordinates, so the viewport has to be the whole window during the
// draw.
static void gl_render_osd_background(gl_driver_state *gl, const char *msg)
{
    settings_t *settings = host_settings();
    font_handle_t *osd = font_driver_get_osd();
    float width = osd && osd->renderer && osd->renderer->get_message_width
                      ? (float)osd->renderer->get_message_width(osd->renderer_data, msg,
                                                                std::strlen(msg), 1.0f)
                      : -1.0f;
    float x = settings->floats.video_message_pos_x - 0.005f;
    float y = settings->floats.video_message_pos_y - 0.005f;
    float x2 = x + width / (float)gl->video_width + 0.005f;
    float y2 = y + settings->floats.video_font_size / (float)gl->video_height + 0.005f;
    // Two triangles sharing the diagonal from (x, y) to (x2, y2).
    float verts[12] = {x, y, x, y2, x2, y2, x, y, x2, y2, x2, y};
    float colors[24];
    for (int i = 0; i < 24; i++)
        colors[i] = 1.0f;
    float tex[12] = {0};
    glViewport(0, 0, (GLsizei)gl->video_width, (GLsizei)gl->video_height);
    gl->shader->use(gl, gl->shader_data, VIDEO_SHADER_STOCK_BLEND, true);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    shader_coords coords = {verts, colors, tex, tex, 6};
    gl->shader->set_coords(gl->shader_data, &coords);
    gl->shader->set_mvp(gl->shader_data, gl->mvp_no_rot);
    shader_uniform_info uniform = {};
    uniform.type = UNIFORM_4F;
    uniform.name = "bgcolor";
    uniform.lookup_by_name = true;
    uniform.shader_idx = VIDEO_SHADER_STOCK_BLEND;
    uniform.f[0] = (float)settings->uints.video_msg_bgcolor_red / 255.0f;
    uniform.f[1] = (float)settings->uints.video_msg_bgcolor_green / 255.0f;
    uniform.f[2] = (float)settings->uints.video_msg_bgcolor_blue / 255.0f;
    uniform.f[3] = settings->floats.video_msg_bgcolor_opacity;
    gl->shader->set_uniform_parameter(gl->shader_data, &uniform);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    // The stock blend program also draws the menu texture and the overlays, so the colour is
    // cleared to keep it from carrying over into them.
    uniform.f[0] = uniform.f[1] = uniform.f[2] = uniform.f[3] = 0.0f;
    gl->shader->set_uniform_parameter(gl->shader_data, &uniform);
    glDisable(GL_BLEND);
    gl->coords.vertices = 4;
    // Undoes the full-window viewport set above and puts the picture's rectangle back.
    gl_set_viewport(gl, gl->video_width, gl->video_height, false, true);
}

// GPU recording read-back.

bool gl_pbo_readback_init(gl_driver_state *gl)
{
    glGenBuffers(GL_PBO_READBACK_SLOTS, gl->pbo_readback);
    for (unsigned i = 0; i < GL_PBO_READBACK_SLOTS; i++)
    {
        if (!gl->pbo_readback[i])
        {
            gl_pbo_readback_deinit(gl);
            return false;
        }
        gl->pbo_readback_valid[i] = false;
    }
    gl->pbo_readback_index = 0;
    return true;
}

// Works on partly created or already released buffers: it deletes when at least one name is set,
// and glDeleteBuffers ignores zero names.
void gl_pbo_readback_deinit(gl_driver_state *gl)
{
    bool any = false;
    for (unsigned i = 0; i < GL_PBO_READBACK_SLOTS; i++)
        any = any || gl->pbo_readback[i];
    if (any)
        glDeleteBuffers(GL_PBO_READBACK_SLOTS, gl->pbo_readback);
    std::memset(gl->pbo_readback, 0, sizeof(gl->pbo_readback));
    std::memset(gl->pbo_readback_valid, 0, sizeof(gl->pbo_readback_valid));
}

// Starts copying the picture into the next buffer of the ring. With a pack buffer bound, the null
// pointer in glReadPixels is an offset into it, so the call can return before the pixels have
// arrived. It has to run before the swap, while the back buffer still holds the frame.
static void gl_pbo_async_readback(gl_driver_state *gl)
{
    unsigned slot = gl->pbo_readback_index++ % GL_PBO_READBACK_SLOTS;
    size_t size = (size_t)gl->vp.width * gl->vp.height * 4;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, gl->pbo_readback[slot]);
    // Allocating with a null pointer gives the buffer fresh storage of the current size, so an
    // earlier read still using the old storage need not be waited for.
    glBufferData(GL_PIXEL_PACK_BUFFER, (GLsizeiptr)size, nullptr, GL_STREAM_READ);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(gl->vp.x, gl->vp.y, (GLsizei)gl->vp.width, (GLsizei)gl->vp.height, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    // While a pack buffer stays bound, a later glReadPixels would take its memory pointer for an
    // offset; the screenshot read in gl_frame passes a real pointer.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    gl->pbo_readback_valid[slot] = true;
    // One size is kept for the whole ring. It describes the newest slot, which is the one
    // gl_pbo_readback_get reads.
    gl->pbo_readback_width = gl->vp.width;
    gl->pbo_readback_height = gl->vp.height;
}

// Drops alpha and swaps red with blue: bytes 10 20 30 40 become 30 20 10. The output takes 3 bytes
// a pixel, and the row order stays as GL delivered it, bottom row first.
static void rgba_to_bgr(uint8_t *out, const uint8_t *in, size_t pixels)
{
    for (size_t i = 0; i < pixels; i++)
    {
        out[i * 3 + 0] = in[i * 4 + 2];
        out[i * 3 + 1] = in[i * 4 + 1];
        out[i * 3 + 2] = in[i * 4 + 0];
    }
}

// Copies out the most recently captured picture, or returns false so that the caller takes the
// slower route. buffer must hold 3 bytes for each pixel of the current viewport.
bool gl_pbo_readback_get(gl_driver_state *gl, uint8_t *buffer)
{
    if (!gl->pbo_readback_enable || gl->pbo_readback_index == 0)
        return false;
    // The slot written by the last frame.
    unsigned slot = (gl->pbo_readback_index - 1) % GL_PBO_READBACK_SLOTS;
    // After a viewport change the stored picture has another size than the caller's buffer was
    // made for, so it is refused.
    if (!gl->pbo_readback_valid[slot] || gl->pbo_readback_width != gl->vp.width ||
        gl->pbo_readback_height != gl->vp.height)
        return false;
    size_t pixels = (size_t)gl->pbo_readback_width * gl->pbo_readback_height;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, gl->pbo_readback[slot]);
    // Mapping waits until GL has finished writing the buffer, so the cost of the read falls here
    // and not in the frame that started it.
    const uint8_t *mapped = (const uint8_t *)glMapBufferRange(
        GL_PIXEL_PACK_BUFFER, 0, (GLsizeiptr)(pixels * 4), GL_MAP_READ_BIT);
    bool ok = mapped != nullptr;
    if (ok)
    {
        rgba_to_bgr(buffer, mapped, pixels);
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    return ok;
}

// The frame.

// The stock program draws the picture as it is, opaque, at the viewport.
static bool gl_stock_shader(gl_driver_state *gl)
{
    const video_shader_t *shader = gl->shader && gl->shader->get_current_shader
                                       ? gl->shader->get_current_shader(gl->shader_data)
                                       : nullptr;
    // If the shader driver cannot name its preset, the answer is no and the frame takes the
    // general route.
    return shader && shader->passes == 1 && shader->pass[0].path[0] == '\0';
}

// Whether the frame would draw nothing but a hardware core's picture, through the stock program,
// and nothing reads the surface after it (no screenshot, recording or replay).
static bool gl_frame_is_plain(gl_driver_state *gl, const char *msg, const video_frame_info_t *info)
{
    // Without video_info it is unknown whether the menu, widgets or statistics are up, so the
    // frame counts as not plain and is drawn in full.
    return gl->hw_render_fbo_init && !gl->fbo_inited && !gl->menu_texture_enable &&
           !gl->overlay_enable && !gl->pbo_readback_enable && !gl->readback_buffer_screenshot &&
           !gl->replaying && !gl->should_resize && !(msg && *msg) && info && !info->menu_is_alive &&
           !info->widgets_active && !info->statistics_show && !info->black_frame_insertion &&
           gl_stock_shader(gl);
}

// Whether this frame is a repeat that need not be drawn: a core rendering into the hardware
// framebuffer sent no new picture (it drew nothing since), and nothing but that picture is on the
// surface, so the surface shows this frame already. A repeat is still drawn and presented once in
// a while, so that a window uncovered meanwhile does not stay empty for long. Where swaps wait for
// the display (vertical sync), a repeat not presented still takes its refresh through the context,
// so that the game keeps the display's pace; a context that cannot wait without a swap presents
// the repeat instead.
static bool gl_frame_is_unchanged_repeat(gl_driver_state *gl, const void *frame, const char *msg,
                                         const video_frame_info_t *info)
{
    const bool plain = gl_frame_is_plain(gl, msg, info);
    // Forgetting the flag makes the next plain frame draw even if it is a repeat, which wipes the
    // message, menu or overlay this frame put on the surface.
    if (!plain)
    {
        gl->last_frame_plain = false;
        return false;
    }
    const unsigned redraw_every = 60;
    // The order matters: the counter advances only for a repeat that follows a plain frame. After
    // a drawn frame, repeats 1 to 59 can be skipped and the 60th is drawn.
    if (frame || !gl->last_frame_plain || ++gl->repeats_not_drawn >= redraw_every)
    {
        gl->last_frame_plain = true;
        gl->repeats_not_drawn = 0;
        return false;
    }
    // No refresh has to be waited for when swaps do not wait or the surface is not shown.
    if (gl->swap_interval == 0 || gl->surface_unseen)
        return true;
    // A false result sends the repeat through the normal draw and swap, and the swap then does the
    // waiting.
    return gl->ctx_driver->keep_pace && gl->ctx_driver->keep_pace(gl->ctx_data);
}

// Whether this frame is an idle menu's repeat that need not be drawn: the menu without content is
// idle (its picture is the last one drawn), it did not render again and no new menu texture came
// since the last frame drawn, and nothing else is on the surface that could move (a message, the
// widgets, the statistics, the overlays, the screensaver). A repeat is still drawn and presented
// once a second, which keeps a clock in the menu on time and does not leave a window uncovered
// meanwhile empty for long.
static bool gl_frame_is_idle_menu_repeat(gl_driver_state *gl, const char *msg,
                                         const video_frame_info_t *info)
{
    const bool idle_menu = info && info->menu_is_alive && info->menu_is_idle &&
                           !info->content_running && !info->widgets_active &&
                           !info->statistics_show && !info->menu_screensaver_active &&
                           !info->black_frame_insertion && !(msg && *msg) && !gl->overlay_enable &&
                           !gl->readback_buffer_screenshot && !gl->replaying && !gl->should_resize;
    // The count is remembered even when the menu is not idle, so that renders from before it went
    // idle are not taken for new ones later.
    const bool rendered = info && info->menu_render_count != gl->last_menu_render_count;
    if (info)
        gl->last_menu_render_count = info->menu_render_count;
    if (!idle_menu || rendered || gl->menu_texture_new)
    {
        gl->last_frame_idle_menu = false;
        // The new-texture mark is used up here: this frame will be drawn with it, and the next one
        // may count as a repeat again.
        gl->menu_texture_new = false;
        return false;
    }
    // Ten idle frames are a second at the idle menu's pace.
    const unsigned redraw_every = 10;
    // The first idle frame is drawn, the next nine are skipped, and the tenth is drawn again.
    if (!gl->last_frame_idle_menu || ++gl->idle_menu_repeats_not_drawn >= redraw_every)
    {
        gl->last_frame_idle_menu = true;
        gl->idle_menu_repeats_not_drawn = 0;
        return false;
    }
    return true;
}

// A core's picture drawn pixel for pixel by the stock program (the viewport of its size, not
// turned, no preset) reads at each pixel centre the one texel under it whichever the filter: the
// bound texture samples nearest then, a quarter of the texel reads of linear filtering on a
// software rasteriser. Any other frame gets the texture's filter back.
static bool gl_frame_pixel_for_pixel(gl_driver_state *gl, unsigned frame_width,
                                     unsigned frame_height)
{
    // gl->vp must already be this frame's picture rectangle, so in the hardware path gl_frame asks
    // after gl_set_viewport. Rotation and mipmaps rule it out because a pixel would no longer
    // match a single texel.
    return gl->hw_render_fbo_init && !gl->fbo_inited && !gl->tex_mipmap && gl->rotation == 0 &&
           gl->vp.width == frame_width && gl->vp.height == frame_height && gl_stock_shader(gl);
}

// Sets the filter of the bound texture, which must be the one at tex_index. The choice is
// remembered per ring slot, as filter settings belong to a texture object, and GL is called only
// when it changes.
static void gl_set_frame_filter(gl_driver_state *gl, unsigned frame_width, unsigned frame_height)
{
    const bool nearest =
        gl_frame_pixel_for_pixel(gl, frame_width, frame_height) && gl->tex_min_filter != GL_NEAREST;
    if (gl->tex_nearest[gl->tex_index] == nearest)
        return;
    gl->tex_nearest[gl->tex_index] = nearest;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                    (GLint)(nearest ? GL_NEAREST : gl->tex_mag_filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    (GLint)(nearest ? GL_NEAREST : gl->tex_min_filter));
}

// Draws and presents a frame. It returns true on all its paths, also when there is nothing to draw
// with or the frame is skipped. A null frame means no new picture, and the marker
// VEXA_HW_FRAME_BUFFER_VALID means the picture is already in the hardware texture.
bool gl_frame(void *data, const void *frame, unsigned frame_width, unsigned frame_height,
              uint64_t frame_count, size_t pitch, const char *msg, video_frame_info_t *video_info)
{
    gl_driver_state *gl = (gl_driver_state *)data;
    if (!gl || !gl->shader || !gl->shader_data)
        return true;
    // Asked before GL is touched, so a skipped frame leaves the bindings as they were. The idle
    // menu test runs only if the first test says no.
    if (gl_frame_is_unchanged_repeat(gl, frame, msg, video_info) ||
        gl_frame_is_idle_menu_repeat(gl, msg, video_info))
        return true;
    unsigned width = gl->video_width, height = gl->video_height;

    // The marker is not an address of pixels and must not be read through; pixels is true only for
    // a frame in memory.
    bool pixels = frame && frame != VEXA_HW_FRAME_BUFFER_VALID;
    // A frame larger than the textures made at start is not uploaded: the last frame shows again.
    if (pixels && (frame_width > gl->tex_w || frame_height > gl->tex_h))
    {
        video_driver_frame_fits(frame_width, frame_height);
        frame = nullptr;
        pixels = false;
        frame_width = gl->last_width[gl->tex_index];
        frame_height = gl->last_height[gl->tex_index];
    }

    // From here on, both ways out of the function call gl_bind_hw_render with true again.
    gl_bind_hw_render(gl, false);
    gl->shader->use(gl, gl->shader_data, 1, true);

    gl_tex_info saved_prev[GL_MAX_TEXTURES];
    if (gl->replaying)
    {
        // The state the last frame was drawn with: its frame count, its previous frames, and the
        // feedback texture from before its swap.
        frame_count = gl->last_frame_count;
        std::memcpy(saved_prev, gl->prev_info, sizeof(saved_prev));
        std::memcpy(gl->prev_info, gl->replay_prev_info, sizeof(gl->prev_info));
        if (gl->have_fbo_feedback)
        {
            unsigned pass = gl->fbo_feedback_pass;
            // The last frame's closing swap moved its output into the feedback slot. Swapping back
            // lets the replay read the older image, as the original draw did, and the swap near
            // the end of this function then returns the live order.
            std::swap(gl->chain->fbo[pass], gl->fbo_feedback);
            std::swap(gl->chain->fbo_texture[pass], gl->fbo_feedback_texture);
        }
    }
    else
        gl->last_frame_count = frame_count;

    if (gl->fbo_inited)
    {
        // The frame's size can change from one call to the next, so the pass sizes are refreshed
        // before pass 1 takes its viewport from them.
        gl_fbo_chain_recompute(gl, frame_width, frame_height, gl->vp_out_width, gl->vp_out_height);
        gl_start_frame_fbo(gl);
    }

    if (gl->should_resize)
    {
        if (gl->ctx_driver->set_resize)
            gl->ctx_driver->set_resize(gl->ctx_data, width, height);
        gl->should_resize = false;
        if (gl->fbo_inited)
        {
            // Recreating textures changes the bound framebuffer and texture, so pass 1's target
            // has to be set up again afterwards.
            gl_check_fbo_dimensions(gl);
            gl_start_frame_fbo(gl);
        }
        else
            gl_set_viewport(gl, width, height, false, true);
    }

    if (frame)
    {
        // Moving to the next texture keeps earlier frames intact for shaders that read them
        // through prev_info. Without a new frame the index stays, and the same picture is drawn
        // again.
        gl->tex_index = (gl->tex_index + 1) % gl->textures;
        glBindTexture(GL_TEXTURE_2D, gl->texture[gl->tex_index]);
        if (!gl->hw_render_fbo_init && pixels)
        {
            // The wipe for a changed size comes before the copy; the other way round it would
            // erase the new picture.
            gl_update_input_size(gl, frame_width, frame_height, true);
            gl_copy_frame(gl, video_info, frame, frame_width, frame_height, pitch);
        }
        if (gl->tex_mipmap && gl->have_mipmap)
            glGenerateMipmap(GL_TEXTURE_2D);
    }
    else
        glBindTexture(GL_TEXTURE_2D, gl->texture[gl->tex_index]);

    if (gl->hw_render_fbo_init)
    {
        // The core has already rendered into this texture, so it is not wiped and only the
        // coordinates follow the size.
        gl_update_input_size(gl, frame_width, frame_height, false);
        // With a chain, framebuffer 0 of the chain is the target already, and the window's
        // viewport would spoil pass 1.
        if (!gl->fbo_inited)
        {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            gl_set_viewport(gl, width, height, false, true);
        }
        // The core's rendering may have left depth, culling, stencil or blending switched on, any
        // of which could drop or tint the quad, so the state the driver's draws rely on is set
        // again.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DITHER);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBlendEquation(GL_FUNC_ADD);
        glClearColor(0, 0, 0, 1);
    }
    gl_set_frame_filter(gl, frame_width, frame_height);

    gl->tex_info.tex = gl->texture[gl->tex_index];
    gl->tex_info.input_size[0] = frame_width;
    gl->tex_info.input_size[1] = frame_height;
    gl->tex_info.tex_size[0] = gl->tex_w;
    gl->tex_info.tex_size[1] = gl->tex_h;
    // Shaders are given a feedback image in either case: without a feedback pass it is the current
    // input texture.
    gl_tex_info feedback = gl->tex_info;
    if (gl->have_fbo_feedback)
    {
        const gl_fbo_rect *rect = &gl->chain->fbo_rect[gl->fbo_feedback_pass];
        feedback.tex = gl->fbo_feedback_texture;
        feedback.input_size[0] = rect->img_width;
        feedback.input_size[1] = rect->img_height;
        feedback.tex_size[0] = rect->width;
        feedback.tex_size[1] = rect->height;
        float a = rect->width ? (float)rect->img_width / (float)rect->width : 0.0f;
        float b = rect->height ? (float)rect->img_height / (float)rect->height : 0.0f;
        float coord[8] = {0, 0, a, 0, 0, b, a, b};
        std::memcpy(feedback.coord, coord, sizeof(coord));
    }

    // A surface that is never shown holds the picture only for a read of it, and a read (a
    // screenshot) draws the frame again first: the plain picture is not drawn into it.
    const bool unseen = gl->surface_unseen && gl_frame_is_plain(gl, msg, video_info);
    // The core's picture drawn by the stock program over the whole surface covers every pixel
    // a clear would set.
    const bool covers_surface = gl->hw_render_fbo_init && !gl->fbo_inited && gl->vp.x == 0 &&
                                gl->vp.y == 0 && gl->vp.width == width && gl->vp.height == height &&
                                gl_stock_shader(gl);
    // A plain frame drawn pixel for pixel over the whole surface is the core's framebuffer as it
    // is: a surface that can show that framebuffer at the swap shows it, and the picture is not
    // drawn into the surface (on a software rasteriser a pass of its own, waited for).
    const bool shown_as_drawn =
        !unseen && covers_surface && !gl->shared_context_use &&
        gl_frame_pixel_for_pixel(gl, frame_width, frame_height) &&
        gl_frame_is_plain(gl, msg, video_info) && gl->ctx_driver->show_framebuffer_at_swap &&
        gl->ctx_driver->show_framebuffer_at_swap(gl->ctx_data, gl->hw_render_fbo[gl->tex_index],
                                                 gl->hw_render_top_row_first);
    // glClear ignores the viewport, so it also blackens the bars beside the picture.
    if (!covers_surface && !unseen)
        glClear(GL_COLOR_BUFFER_BIT);
    gl->coords.tex_coord = gl->tex_info.coord;
    // gl->vp is the window's picture or the first pass's image here, so the output size is right
    // with and without a chain. No earlier pass exists yet, hence the empty pass list.
    gl_set_params(gl, frame_width, frame_height, gl->vp.width, gl->vp.height, frame_count,
                  &feedback, nullptr, 0);
    gl->coords.vertices = 4;
    gl_set_coords(gl, gl->mvp);
    // With the menu open and no content there is no picture to show under it: the cleared
    // screen is all it would cover, and a full-screen textured quad is a large part of a menu
    // frame on a software rasteriser.
    const bool nothing_under_menu = video_info && video_info->menu_is_alive &&
                                    !video_info->content_running && !gl->fbo_inited &&
                                    !gl->hw_render_fbo_init;
    if (!nothing_under_menu && !unseen && !shown_as_drawn)
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    if (gl->fbo_inited)
        gl_fbo_chain_render(gl, frame_count, &feedback);

    if (gl->replaying)
        std::memcpy(gl->prev_info, saved_prev, sizeof(gl->prev_info));
    else
    {
        // The list as this frame saw it is saved before it moves on, for a later replay. Then
        // entries shift by one with the newest first: with 4 textures, entries 0 to 2 move to 1 to
        // 3 and this frame becomes entry 0. The ranges overlap, so memmove is needed.
        std::memcpy(gl->replay_prev_info, gl->prev_info, sizeof(gl->replay_prev_info));
        if (gl->textures > 1)
            std::memmove(gl->prev_info + 1, gl->prev_info,
                         sizeof(gl_tex_info) * (gl->textures - 1));
        gl->prev_info[0] = gl->tex_info;
    }
    if (gl->have_fbo_feedback)
    {
        // Exchanges the pass's target with the feedback target. What was just rendered becomes the
        // next frame's feedback, and the next frame renders into the other texture, so a pass does
        // not read the texture it is writing.
        unsigned pass = gl->fbo_feedback_pass;
        GLuint fbo = gl->chain->fbo[pass];
        GLuint tex = gl->chain->fbo_texture[pass];
        gl->chain->fbo[pass] = gl->fbo_feedback;
        gl->chain->fbo_texture[pass] = gl->fbo_feedback_texture;
        gl->fbo_feedback = fbo;
        gl->fbo_feedback_texture = tex;
    }

    // The menu driver's own frame step (layout follow-up, drawing through the display layer).
    if (video_info && video_info->menu_is_alive)
        video_driver_menu_frame(true, video_info);
    if (gl->menu_texture_enable)
    {
        if (gl->menu_texture)
            gl_draw_menu_texture(gl);
    }
    else if (video_info && video_info->statistics_show && video_info->osd_stat_params_ptr)
        font_driver_render_msg(gl, video_info->stat_text, video_info->osd_stat_params_ptr, nullptr);
    if (gl->overlay_enable)
        gl_draw_overlays(gl);
    if (video_info && video_info->widgets_active)
    {
        widgets_frame(video_info);
        // Each widget draw set the viewport to its own rectangle and the widget fonts drew over
        // the whole window; the next frame's picture and menu texture are drawn in the picture's
        // viewport again.
        gl_set_viewport(gl, gl->video_width, gl->video_height, false, true);
    }

    if (msg && *msg)
    {
        if (video_info && video_info->msg_bgcolor_enable)
            gl_render_osd_background(gl, msg);
        font_handle_t *osd = font_driver_get_osd();
        if (osd && osd->renderer && osd->renderer->render_msg)
        {
            // The reshaped text comes back either in this buffer or in a heap block; only the heap
            // block is freed.
            char buffer[64];
            char *text = font_driver_reshape_msg(msg, buffer);
            osd->renderer->render_msg(gl, osd->renderer_data, text, nullptr);
            if (text != buffer)
                std::free(text);
        }
    }

    if (gl->ctx_driver->frame_notify)
        gl->ctx_driver->frame_notify(gl->ctx_data);

    if (gl->hw_render_fbo_init)
    {
        gl->shader->use(gl, gl->shader_data, 0, true);
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    if (gl->readback_buffer_screenshot)
    {
        // This is done before the swap, because the back buffer's contents are undefined after it.
        // readback_done tells gl_read_viewport that its buffer was filled.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(gl->vp.x, gl->vp.y, (GLsizei)gl->vp.width, (GLsizei)gl->vp.height, GL_RGBA,
                     GL_UNSIGNED_BYTE, gl->readback_buffer_screenshot);
        gl->readback_done = true;
    }
    else if (gl->pbo_readback_enable && !gl->menu_texture_enable && !gl->replaying)
        gl_pbo_async_readback(gl);

    // A replay is drawn for the read alone and is not presented, since the same picture is already
    // on the screen.
    if (gl->replaying)
    {
        gl_bind_hw_render(gl, true);
        return true;
    }

    if (gl->ctx_driver->swap_buffers)
        gl->ctx_driver->swap_buffers(gl->ctx_data);

    if (video_info && video_info->black_frame_insertion &&
        !video_info->widgets_is_fast_forwarding && !video_info->runloop_is_paused &&
        !video_info->runloop_is_slowmotion && !gl->menu_texture_enable)
    {
        // Each black frame is presented with its own swap and needs its own clear, as a swap
        // leaves the back buffer undefined. A value of 1 on a 120 Hz display alternates picture
        // and black.
        for (unsigned i = 0; i < video_info->black_frame_insertion; i++)
        {
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            if (gl->ctx_driver->swap_buffers)
                gl->ctx_driver->swap_buffers(gl->ctx_data);
        }
    }

    if (gl->have_sync && video_info && video_info->hard_sync &&
        !video_info->widgets_is_fast_forwarding && !gl->menu_texture_enable)
        glClear(GL_COLOR_BUFFER_BIT);

    gl_bind_hw_render(gl, true);
    return true;
}

// Fills buffer with the picture in the viewport as 3 bytes a pixel. It tries the captured pixel
// buffer first; otherwise it sets readback_buffer_screenshot and has a frame drawn, so that
// gl_frame reads the pixels before its swap. The set pointer also stops gl_frame from skipping
// that frame as a repeat.
bool gl_read_viewport(void *data, uint8_t *buffer, bool is_idle)
{
    video_driver_state_t *vst = video_state_get_ptr();
    gl_driver_state *gl = (gl_driver_state *)data;
    if (!gl || !buffer)
        return false;
    gl_bind_hw_render(gl, false);
    if (gl_pbo_readback_get(gl, buffer))
    {
        gl_bind_hw_render(gl, true);
        return true;
    }
    size_t pixels = (size_t)gl->vp.width * gl->vp.height;
    // An empty viewport still asks for 4 bytes, because malloc(0) may return null and would look
    // like a failure.
    gl->readback_buffer_screenshot = (uint8_t *)std::malloc(pixels ? pixels * 4 : 4);
    if (!gl->readback_buffer_screenshot)
    {
        gl_bind_hw_render(gl, true);
        return false;
    }
    gl->readback_done = false;
    frontend_state_t *st = frontend_state_get_ptr();
    if (!is_idle && st->core.inited && st->core_cb.frame)
    {
        bool suspended = vst->record_suspended;
        // Raised while the cached frame goes through the callback again and then put back to its
        // earlier value, which may already have been true.
        vst->record_suspended = true;
        // A hardware picture has no copy in memory, so null is passed and the texture already in
        // place is drawn again.
        const void *cached =
            vst->frame_cache_data == VEXA_HW_FRAME_BUFFER_VALID ? nullptr : vst->frame_cache_data;
        st->core_cb.frame(cached, vst->frame_cache_width, vst->frame_cache_height,
                          vst->frame_cache_pitch);
        vst->record_suspended = suspended;
    }
    if (!gl->readback_done)
    {
        // Idle, no core or no drawing: the last presented frame is drawn once more, exactly as it
        // was, so that the read holds it.
        video_frame_info_t info;
        video_driver_build_frame_info(&info);
        // The widgets are left out of the replayed picture, and the null message below leaves out
        // the on-screen text.
        info.widgets_active = false;
        // With this flag set, gl_frame takes the count and history of the last frame, so the frame
        // count of 0 passed below is not used, and it returns without swapping.
        gl->replaying = true;
        gl_frame(gl, nullptr, gl->tex_info.input_size[0], gl->tex_info.input_size[1], 0, 0, nullptr,
                 &info);
        gl->replaying = false;
    }
    bool ok = gl->readback_done;
    if (ok)
        rgba_to_bgr(buffer, gl->readback_buffer_screenshot, pixels);
    std::free(gl->readback_buffer_screenshot);
    // Must be cleared with the free: gl_frame would otherwise write the next frame's pixels into
    // released memory, and the repeat tests would keep refusing to skip.
    gl->readback_buffer_screenshot = nullptr;
    gl->readback_done = false;
    gl_bind_hw_render(gl, true);
    return ok;
}

// Screenshots.

// These go through the active driver, so that threaded video answers from its own thread.
static bool gl_screenshot_viewport_info(void *, unsigned *width, unsigned *height)
{
    video_viewport_t vp = {};
    if (!video_driver_get_viewport_info(&vp))
        return false;
    *width = vp.width;
    *height = vp.height;
    return true;
}

static void gl_screenshot_texture_enable(void *, bool enable, bool full_screen)
{
    video_driver_set_texture_enable(enable, full_screen);
}

static bool gl_screenshot_read_viewport(void *, uint8_t *buffer, bool is_idle)
{
    return video_driver_read_viewport(buffer, is_idle);
}

// The entries are matched by position, and the third one is left empty.
static const screenshot_video_readback gl_screenshot_ops = {gl_screenshot_viewport_info,
                                                            gl_screenshot_read_viewport, nullptr,
                                                            gl_screenshot_texture_enable};

// The callbacks ignore the pointer registered with them and ask the active driver instead.
void screenshot_gl_readback_install(gl_driver_state *gl)
{
    screenshot_set_video_readback(&gl_screenshot_ops, gl);
}

// Clears both the callbacks and the registered pointer, so that none of them outlives the driver.
void screenshot_gl_readback_uninstall(gl_driver_state *)
{
    screenshot_set_video_readback(nullptr, nullptr);
}
