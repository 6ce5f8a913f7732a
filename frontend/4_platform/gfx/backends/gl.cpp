// The "gl" video driver: set-up on its context driver, capabilities, the shader back end, the
// frame textures and the hardware-render framebuffers of a core, texture loading, overlays and
// the poke operations. The frame path is in gl_frame.cpp.
#include "4_platform/gfx/backends/gl_common.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <compat/strl.h>
#include <formats/image.h>
#include <gfx/scaler/scaler.h>
#include <log/log.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/core_records.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "4_platform/gfx/fonts/font_driver.h"
#include "4_platform/gfx/shaders/drivers/shader_glsl.h"
#include "4_platform/gfx/shaders/video_shader.h"
#include "4_platform/gfx/video/video_driver_stubs.h"
#include "4_platform/gfx/video/video_thread_wrapper.h"
#include "4_platform/input/overlay_interface.h"

// Four vertices of four components each, all 1, so that drawing with it leaves a texture's colours
// unchanged.
static const float white_color[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
// Triangle-strip corners that start at y = 1. Paired with tex_coords, texture row 0 lands at y = 1
// and the last row at y = 0, which suits frames stored from the top row down.
static const float vertexes_flipped[8] = {0, 1, 1, 1, 0, 0, 1, 0};
// The unflipped counterpart, row 0 at y = 0, for a core that renders with a bottom-left origin.
static const float vertexes[8] = {0, 0, 1, 0, 0, 1, 1, 1};
static const float tex_coords[8] = {0, 0, 1, 0, 0, 1, 1, 1};

// Capabilities.

void gl_gles_version(unsigned *major, unsigned *minor)
{
    unsigned ma = 0, mi = 0;
    const char *version = (const char *)glGetString(GL_VERSION);
    // Both numbers must be read: "OpenGL ES 3.0" gives 3 and 0, while a desktop string such as
    // "4.6.0", or no string at all, gives 0 and 0. Callers can thus compare with 3 and need no
    // separate test for a desktop GL.
    if (!version || std::sscanf(version, "OpenGL ES %u.%u", &ma, &mi) != 2)
        ma = mi = 0;
    if (major)
        *major = ma;
    if (minor)
        *minor = mi;
}

// Reads the version string anew on each call, so it describes the context that is current at that
// moment and is false without one.
static bool gles3(void)
{
    unsigned major = 0;
    gl_gles_version(&major, nullptr);
    return major >= 3;
}

// Matches by substring, which is why callers may leave out the prefix: "BGRA8888" is found inside
// "GL_EXT_texture_format_BGRA8888". The name passed must be distinctive enough not to occur inside
// another extension's name.
bool gl_query_extension(gl_driver_state *gl, const char *ext)
{
    // A core profile no longer offers the extensions as one string; there they have to be read one
    // at a time by index.
    if (gl && gl->core_context_in_use)
    {
        GLint count = 0;
        glGetIntegerv(0x821D, &count);
        for (GLint i = 0; i < count; i++)
        {
            const char *name = (const char *)glGetStringi(GL_EXTENSIONS, (GLuint)i);
            if (name && std::strstr(name, ext))
                return true;
        }
        return false;
    }
    const char *exts = (const char *)glGetString(GL_EXTENSIONS);
    return exts && std::strstr(exts, ext);
}

// Needs a current context, since most answers come from its version or its extensions. The answer
// for GL_CAPS_EGLIMAGE comes from a pointer that gl_init has to look up first.
bool gl_check_capability(gl_driver_state *gl, unsigned id)
{
    switch (id)
    {
        case GL_CAPS_EGLIMAGE:
            return gl && gl->egl_image_target;
        case GL_CAPS_SYNC:
        case GL_CAPS_GLES3_SUPPORTED:
        case GL_CAPS_TEX_STORAGE:
            return gles3();
        case GL_CAPS_MIPMAP:
        {
            // Minus one means not asked yet. The first answer is kept for the rest of the process,
            // later contexts included.
            static int cached = -1;
            if (cached < 0)
                cached = gl_query_extension(gl, "ARB_framebuffer_object") ? 1 : 0;
            return cached == 1;
        }
        case GL_CAPS_FBO:
            return true;
        case GL_CAPS_ARGB8:
            return gl_query_extension(gl, "OES_rgb8_rgba8") ||
                   gl_query_extension(gl, "ARM_rgba8") || gles3();
        case GL_CAPS_DEBUG:
            return gl_query_extension(gl, "KHR_debug");
        case GL_CAPS_PACKED_DEPTH_STENCIL:
            return gles3() || gl_query_extension(gl, "OES_packed_depth_stencil") ||
                   gl_query_extension(gl, "EXT_packed_depth_stencil");
        case GL_CAPS_UNPACK_ROW_LENGTH:
            return gles3() || gl_query_extension(gl, "GL_EXT_unpack_subimage");
        case GL_CAPS_FULL_NPOT_SUPPORT:
            return gles3() || gl_query_extension(gl, "ARB_texture_non_power_of_two") ||
                   gl_query_extension(gl, "OES_texture_npot");
        case GL_CAPS_SRGB_FBO_ES3:
        case GL_CAPS_SRGB_FBO:
            // On a desktop GL the last two extensions count only as a pair, one for the textures
            // and one for the framebuffer; any of the other conditions is enough alone.
            return gles3() || gl_query_extension(gl, "EXT_sRGB") ||
                   (gl && gl->core_context_in_use) ||
                   (gl_query_extension(gl, "EXT_texture_sRGB") &&
                    gl_query_extension(gl, "ARB_framebuffer_sRGB"));
        case GL_CAPS_BGRA8888:
            return gl_query_extension(gl, "BGRA8888");
        case GL_CAPS_TEX_STORAGE_EXT:
            return gl_query_extension(gl, "EXT_texture_storage");
        default:
            return false;
    }
}

// Fetches one pending error, which also clears it in GL. The text is a heap copy that the caller
// frees, as gl_init does. Null normally means no error, but also results when the copy cannot be
// allocated.
char *gl_check_error(void)
{
    GLenum error = glGetError();
    const char *text;
    switch (error)
    {
        case GL_NO_ERROR:
            return nullptr;
        case GL_INVALID_ENUM:
            text = "GL: Invalid enum.";
            break;
        case GL_INVALID_VALUE:
            text = "GL: Invalid value.";
            break;
        case GL_INVALID_OPERATION:
            text = "GL: Invalid operation.";
            break;
        case GL_OUT_OF_MEMORY:
            text = "GL: Out of memory.";
            break;
        default:
            text = "Non specified GL error.";
            break;
    }
    size_t len = std::strlen(text) + 1;
    char *copy = (char *)std::malloc(len);
    if (copy)
        std::memcpy(copy, text, len);
    return copy;
}

// With true the core's context becomes current, with false the driver's own. Driver operations
// that may be called between a core's frames pass false first and true before they return, so the
// core finds its own context again. Without a shared context, or a slot for it, the call does
// nothing.
void gl_bind_hw_render(gl_driver_state *gl, bool enable)
{
    if (gl->shared_context_use && gl->ctx_driver->bind_hw_render)
        gl->ctx_driver->bind_hw_render(gl->ctx_data, enable);
}

// Textures.

unsigned gl_wrap_type_to_enum(unsigned type)
{
    switch (type)
    {
        // OpenGL ES 2 has no clamp to a border colour, so a border request gets the edge pixels
        // instead.
        case SHADER_WRAP_BORDER:
        case SHADER_WRAP_EDGE:
            return GL_CLAMP_TO_EDGE;
        case SHADER_WRAP_REPEAT:
            return GL_REPEAT;
        case SHADER_WRAP_MIRRORED_REPEAT:
            return GL_MIRRORED_REPEAT;
        default:
            return 0;
    }
}

// GL accepts only GL_NEAREST and GL_LINEAR for magnification. The part of the name that tells how
// texels within one level are filtered is kept, so GL_LINEAR_MIPMAP_NEAREST becomes GL_LINEAR.
GLenum gl_min_filter_to_mag(GLenum filter)
{
    switch (filter)
    {
        case GL_LINEAR_MIPMAP_LINEAR:
        case GL_LINEAR_MIPMAP_NEAREST:
            return GL_LINEAR;
        case GL_NEAREST_MIPMAP_NEAREST:
        case GL_NEAREST_MIPMAP_LINEAR:
            return GL_NEAREST;
        default:
            return filter;
    }
}

// Immutable storage accepts only sized formats. GL_RGB becomes GL_RGB565 because
// gl_set_texture_fmts pairs it with 16-bit 5-6-5 pixels; any other format passes through
// unchanged.
static GLenum sized_format(GLenum fmt)
{
    switch (fmt)
    {
        case GL_RGB:
            return GL_RGB565;
        case GL_RGBA:
            return GL_RGBA8;
        default:
            return fmt;
    }
}

// Allocates level 0 of the bound texture by one of two routes. The storage route makes an
// immutable texture that cannot be given another size or format later, and it does not upload
// data; only the glTexImage2D route does.
void gl_tex_image_2d(gl_driver_state *gl, GLenum internal_fmt, unsigned width, unsigned height,
                     GLenum fmt, GLenum type, const void *data)
{
    // The storage entry point must have been found as well as named by the extension string.
    if (gl_check_capability(gl, GL_CAPS_TEX_STORAGE_EXT) && gl->tex_storage_2d &&
        internal_fmt != GL_BGRA_EXT)
    {
        gl->tex_storage_2d(GL_TEXTURE_2D, 1, sized_format(internal_fmt), (GLsizei)width,
                           (GLsizei)height);
        return;
    }
    // OpenGL ES 3 takes sized internal formats, while ES 2 requires the internal format to equal
    // the pixel format. BGRA is an extension format named the same way on both sides, so it
    // bypasses the conversion below.
    GLenum internal = gles3() ? sized_format(internal_fmt) : internal_fmt;
    if (internal_fmt == GL_BGRA_EXT)
        internal = GL_BGRA_EXT;
    glTexImage2D(GL_TEXTURE_2D, 0, (GLint)internal, (GLsizei)width, (GLsizei)height, 0, fmt, type,
                 data);
}

// The smaller levels of a mipmapped texture of 8-bit channels, made here as glGenerateMipmap
// makes them (each texel of a level filtered linearly from the level above at its centre) and
// uploaded level by level. A software GL draws glGenerateMipmap with a program it compiles in
// every new context, which held a new video driver's first picture (the menus' and widgets'
// icons are all mipmapped).
void gl_upload_mipmaps(GLenum fmt, unsigned width, unsigned height, const uint8_t *pixels)
{
    // A private copy, because each finished level replaces it as the source of the next one. The
    // caller must pass four bytes a pixel and sides of at least 1; gl_load_texture_image checks
    // both.
    std::vector<uint8_t> above(pixels, pixels + (size_t)width * height * 4), level;
    // Rows of four-byte texels are always a multiple of 4 long, so this fits every level whatever
    // alignment level 0 was sent with.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Runs down to 1 x 1, as a mipmapped texture is incomplete without its full chain. An 8 x 2
    // image gives 4 x 1, 2 x 1 and 1 x 1: the side that reaches 1 first stays there.
    for (GLint n = 1; width > 1 || height > 1; n++)
    {
        const unsigned w = std::max(1u, width / 2), h = std::max(1u, height / 2);
        level.assign((size_t)w * h * 4, 0);
        const float sx = (float)width / (float)w, sy = (float)height / (float)h;
        for (unsigned y = 0; y < h; y++)
        {
            // The centre of the new row, expressed in rows of the level above. From 4 rows to 2,
            // sy is 2 and row 0 gives 0.5 * 2 - 0.5 = 0.5, halfway between rows 0 and 1. From 5
            // rows to 2 it gives 0.75, so odd sizes are weighted too.
            const float v = std::clamp(((float)y + 0.5f) * sy - 0.5f, 0.0f, (float)(height - 1));
            // The second row stops at the last one, so a level of height 1 blends its only row
            // with itself instead of reading past the buffer.
            const unsigned r0 = (unsigned)v, r1 = std::min(r0 + 1, height - 1);
            const float fy = v - (float)r0;
            for (unsigned x = 0; x < w; x++)
            {
                const float u = std::clamp(((float)x + 0.5f) * sx - 0.5f, 0.0f, (float)(width - 1));
                const unsigned c0 = (unsigned)u, c1 = std::min(c0 + 1, width - 1);
                const float fx = u - (float)c0;
                const uint8_t *p00 = &above[((size_t)r0 * width + c0) * 4];
                const uint8_t *p01 = &above[((size_t)r0 * width + c1) * 4];
                const uint8_t *p10 = &above[((size_t)r1 * width + c0) * 4];
                const uint8_t *p11 = &above[((size_t)r1 * width + c1) * 4];
                uint8_t *out = &level[((size_t)y * w + x) * 4];
                for (int k = 0; k < 4; k++)
                {
                    // Blends along the upper row, then along the lower one, then between the two.
                    // The added 0.5 rounds to nearest where the cast alone would truncate: 10 and
                    // 21 at fx = 0.5 give 15.5, stored as 16.
                    const float top = p00[k] + (p01[k] - p00[k]) * fx;
                    const float bottom = p10[k] + (p11[k] - p10[k]) * fx;
                    out[k] = (uint8_t)(top + (bottom - top) * fy + 0.5f);
                }
            }
        }
        glTexImage2D(GL_TEXTURE_2D, n, (GLint)fmt, (GLsizei)w, (GLsizei)h, 0, fmt, GL_UNSIGNED_BYTE,
                     level.data());
        // The level just uploaded becomes the source, and the old buffer is refilled by assign on
        // the next pass.
        above.swap(level);
        width = w;
        height = h;
    }
}

// Fills a whole texture and sets its sampling. Filter 0 is linear, 1 nearest, 2 linear with
// mipmaps and 3 nearest with mipmaps; other values sample linearly. The texture stays bound, so
// callers in this file bind the frame texture again afterwards. gl may be null, in which case
// mipmaps are assumed to work.
void gl_load_texture_image(gl_driver_state *gl, GLuint tex, unsigned wrap, unsigned filter,
                           unsigned alignment, unsigned width, unsigned height, const void *pixels,
                           unsigned bpp)
{
    GLenum min_filter, mag_filter;
    bool want_mipmap = filter >= 2;
    // Any GLES context generates mipmaps (glGenerateMipmap is core there).
    bool have_mipmap = gl ? gl->have_mipmap : true;
    // Falls back to the same filter without mipmaps: 2 becomes 0 and 3 becomes 1.
    if (want_mipmap && !have_mipmap)
        filter -= 2;
    switch (filter)
    {
        case 1:
            min_filter = mag_filter = GL_NEAREST;
            break;
        case 2:
            min_filter = GL_LINEAR_MIPMAP_NEAREST;
            mag_filter = GL_LINEAR;
            break;
        case 3:
            min_filter = GL_NEAREST_MIPMAP_NEAREST;
            mag_filter = GL_NEAREST;
            break;
        default:
            min_filter = mag_filter = GL_LINEAR;
            break;
    }
    GLenum wrap_enum = gl_wrap_type_to_enum(wrap);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (GLint)wrap_enum);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (GLint)wrap_enum);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (GLint)mag_filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (GLint)min_filter);
    glPixelStorei(GL_UNPACK_ALIGNMENT, (GLint)alignment);
    // Only four-byte pixels may be BGRA, and only while the driver has not switched to RGBA.
    // Two-byte pixels are always RGBA with four bits a channel.
    bool rgba = video_state_get_ptr()->use_rgba || bpp != 4;
    GLenum fmt = rgba ? GL_RGBA : GL_BGRA_EXT;
    GLenum type = bpp == 4 ? GL_UNSIGNED_BYTE : GL_UNSIGNED_SHORT_4_4_4_4;
    glTexImage2D(GL_TEXTURE_2D, 0, (GLint)fmt, (GLsizei)width, (GLsizei)height, 0, fmt, type,
                 pixels);
    if (filter >= 2 && have_mipmap)
    {
        // The levels can be computed here only from four-byte pixels that exist; 16-bit pixels or
        // a missing image leave the work to GL.
        if (bpp == 4 && pixels && width && height)
            gl_upload_mipmaps(fmt, width, height, (const uint8_t *)pixels);
        else
            glGenerateMipmap(GL_TEXTURE_2D);
    }
}

// Starts from 16-bit 5-6-5 at two bytes a pixel and overrides it for 32-bit frames. It reads
// use_rgba, so gl_init calls it after the BGRA test and before gl_init_textures, which takes its
// formats from here.
void gl_set_texture_fmts(gl_driver_state *gl, bool rgb32)
{
    gl->internal_fmt = GL_RGB;
    gl->texture_fmt = GL_RGB;
    gl->texture_type = GL_UNSIGNED_SHORT_5_6_5;
    gl->base_size = 2;
    if (rgb32)
    {
        bool rgba = video_state_get_ptr()->use_rgba;
        gl->internal_fmt = rgba ? GL_RGBA : GL_BGRA_EXT;
        gl->texture_fmt = gl->internal_fmt;
        gl->texture_type = GL_UNSIGNED_BYTE;
        gl->base_size = 4;
    }
}

// Resets the frame history after the textures were made anew. Until real frames arrive, every
// earlier frame is the first texture at full size, so a shader that samples previous frames never
// meets a deleted name.
static void gl_init_textures_reference(gl_driver_state *gl)
{
    for (unsigned i = 0; i < gl->textures; i++)
    {
        gl->last_width[i] = gl->tex_w;
        gl->last_height[i] = gl->tex_h;
    }
    for (unsigned i = 0; i < GL_MAX_TEXTURES; i++)
    {
        gl->prev_info[i].tex = gl->texture[0];
        gl->prev_info[i].input_size[0] = gl->tex_w;
        gl->prev_info[i].tex_size[0] = gl->tex_w;
        gl->prev_info[i].input_size[1] = gl->tex_h;
        gl->prev_info[i].tex_size[1] = gl->tex_h;
        std::memcpy(gl->prev_info[i].coord, tex_coords, sizeof(tex_coords));
    }
}

// Relies on textures, tex_w, tex_h, tex_index, the formats, the filters and the wrap mode being
// set already. It overwrites the names in gl->texture, so an older set must be deleted first, as
// gl_set_shader does.
static void gl_init_textures(gl_driver_state *gl)
{
    GLenum internal = gl->internal_fmt, fmt = gl->texture_fmt, type = gl->texture_type;
    // A 32-bit core renders into these textures, so they are RGBA whatever gl_set_texture_fmts
    // chose for uploads.
    if (gl->hw_render_use && gl->base_size == 4)
    {
        internal = fmt = GL_RGBA;
        type = GL_UNSIGNED_BYTE;
        unsigned major = 0;
        gl_gles_version(&major, nullptr);
        // Rendering to 8-bit RGBA needs one of the two extensions on ES 2 and is built in from ES
        // 3; without either, the target becomes 5-6-5.
        if (!gl_query_extension(gl, "OES_rgb8_rgba8") && !gl_query_extension(gl, "ARM_rgba8") &&
            major < 3)
        {
            log_warn("[GL]: 32-bit FBO not supported. Falling back to 16-bit.\n");
            internal = fmt = GL_RGB;
            type = GL_UNSIGNED_SHORT_5_6_5;
        }
    }
    // A core's render target is cleared through its framebuffer once that is made, which costs
    // far less than sending a whole texture of zeros (4 MiB at the usual 1024 x 1024).
    const void *initial = gl->hw_render_use ? nullptr : gl->empty_buf;
    glGenTextures((GLsizei)gl->textures, gl->texture);
    for (unsigned i = 0; i < gl->textures; i++)
    {
        glBindTexture(GL_TEXTURE_2D, gl->texture[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (GLint)gl->wrap_mode);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (GLint)gl->wrap_mode);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (GLint)gl->tex_mag_filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (GLint)gl->tex_min_filter);
        gl->tex_nearest[i] = false;
        // With EGL images the textures get no storage here, just their names and sampling
        // parameters.
        if (!gl->chain->egl_images)
            gl_tex_image_2d(gl, internal, gl->tex_w, gl->tex_h, fmt, type, initial);
    }
    // The current frame's texture is left bound. Other functions in this file restore this binding
    // after working on textures of their own.
    glBindTexture(GL_TEXTURE_2D, gl->texture[gl->tex_index]);
    gl_init_textures_reference(gl);
}

// Uses the count the textures were made with, so gl->textures may change only afterwards. Zeroing
// the names lets gl_update_tex_filter_frame skip them, and a repeated call passes only zeros,
// which GL ignores.
static void gl_deinit_textures(gl_driver_state *gl)
{
    if (gl->textures)
        glDeleteTextures((GLsizei)gl->textures, gl->texture);
    std::memset(gl->texture, 0, sizeof(gl->texture));
}

// Hardware-render framebuffers of a core that draws with GL.

static bool gl_create_hw_render_fbos(gl_driver_state *gl, unsigned width, unsigned height)
{
    const vexa_hw_render_callback *hwr = video_driver_get_hw_render();
    // Framebuffer objects are not shared between contexts, unlike textures and renderbuffers. They
    // have to be made in the context the core draws with, and gl_delete_hw_render_fbos deletes
    // them there.
    gl_bind_hw_render(gl, true);
    log_info("[GL]: Initializing HW render (%u x %u).\n", width, height);
    GLint max_fbo_size = 0, max_rb_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_fbo_size);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &max_rb_size);
    log_info("[GL]: Max texture size: %d px, renderbuffer size: %d px.\n", max_fbo_size,
             max_rb_size);
    if (!gl->have_fbo)
    {
        gl_bind_hw_render(gl, false);
        return false;
    }
    log_info("[GL]: Supports FBO (render-to-texture).\n");
    // Unbound so that no texture about to become a render target is also bound for sampling.
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers((GLsizei)gl->textures, gl->hw_render_fbo);
    bool depth = hwr->depth;
    bool stencil = hwr->stencil;
    if (depth)
    {
        glGenRenderbuffers((GLsizei)gl->textures, gl->chain->hw_render_depth);
        // Set as soon as the names exist, so gl_delete_hw_render_fbos releases them even if a
        // framebuffer fails further down.
        gl->chain->hw_render_depth_init = true;
    }
    for (unsigned i = 0; i < gl->textures; i++)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, gl->hw_render_fbo[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, gl->texture[i],
                               0);
        if (depth)
        {
            glBindRenderbuffer(GL_RENDERBUFFER, gl->chain->hw_render_depth[i]);
            // Storage is needed before completeness can be checked. A stencil is made only
            // together with depth: 24 bits of depth and 8 of stencil share one buffer, and depth
            // alone gets 16 bits.
            glRenderbufferStorage(GL_RENDERBUFFER,
                                  stencil ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT16,
                                  (GLsizei)width, (GLsizei)height);
            glBindRenderbuffer(GL_RENDERBUFFER, 0);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                      gl->chain->hw_render_depth[i]);
            // OpenGL ES 2 has no combined attachment point, so the same renderbuffer is attached a
            // second time for the stencil.
            if (stencil)
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                          gl->chain->hw_render_depth[i]);
        }
        // Whether a mix of formats can be rendered to is up to the GL, and this check is where
        // that shows; the driver's context is restored before giving up.
        GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        if (status != GL_FRAMEBUFFER_COMPLETE)
        {
            log_error("[GL]: Failed to create HW render FBO #%u, error: 0x%04x.\n", i,
                      (unsigned)status);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            gl_bind_hw_render(gl, false);
            return false;
        }
        // The texture was made without contents (gl_init_textures): it starts black, whatever
        // scissor a shader change finds set.
        GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
        // glClear obeys the scissor rectangle, so an enabled one would leave the rest of the
        // texture undefined. It is enabled again afterwards.
        if (scissor)
            glDisable(GL_SCISSOR_TEST);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        if (scissor)
            glEnable(GL_SCISSOR_TEST);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Tells gl_delete_hw_render_fbos that there are framebuffers to delete, so it is raised only
    // after the whole set is complete.
    gl->hw_render_fbo_init = true;
    gl_bind_hw_render(gl, false);
    return true;
}

// Works in the core's context for the same reason as the creation, and returns to the driver's.
// Without hardware rendering both flags are false and it just clears the arrays. The chain may be
// missing, but if it exists it must not have been freed yet.
static void gl_delete_hw_render_fbos(gl_driver_state *gl)
{
    gl_bind_hw_render(gl, true);
    if (gl->hw_render_fbo_init)
        glDeleteFramebuffers((GLsizei)gl->textures, gl->hw_render_fbo);
    if (gl->chain && gl->chain->hw_render_depth_init)
        glDeleteRenderbuffers((GLsizei)gl->textures, gl->chain->hw_render_depth);
    std::memset(gl->hw_render_fbo, 0, sizeof(gl->hw_render_fbo));
    if (gl->chain)
    {
        std::memset(gl->chain->hw_render_depth, 0, sizeof(gl->chain->hw_render_depth));
        gl->chain->hw_render_depth_init = false;
    }
    gl->hw_render_fbo_init = false;
    gl_bind_hw_render(gl, false);
}

// Shaders.

static unsigned gl_get_fallback_shader_type(unsigned type)
{
    (void)type;
    // Cg and every type other than GLSL fall back to GLSL where the context compiles it.
    return video_shader_is_supported(SHADER_TYPE_GLSL) ? SHADER_TYPE_GLSL : SHADER_TYPE_NONE;
}

// Loads path, or the stock shader when path is null, into shader_data. The old value is
// overwritten, so callers with a shader loaded call deinit first. On failure shader_data is null
// while gl->shader stays set, which is why both are tested before deinit.
static bool gl_shader_driver_init(gl_driver_state *gl, const char *path)
{
    unsigned type = gl_get_fallback_shader_type(SHADER_TYPE_GLSL);
    if (!gl->shader)
    {
        if (type != SHADER_TYPE_GLSL)
        {
            log_error("[Shader driver]: No supported shader backend.\n");
            return false;
        }
        gl->shader = shader_backends[0];
    }
    log_info("[Shader driver]: Using GLSL shader backend.\n");
    gl->shader_data = gl->shader->init(gl, path);
    if (!gl->shader_data)
        return false;
    // The menu's own programs are compiled only for this menu driver and only where the back end
    // provides them.
    if (std::strcmp(host_settings()->arrays.menu_driver, "vev") == 0 &&
        gl->shader->init_menu_shaders)
    {
        log_info("Setting up menu pipeline shaders for VEV ... \n");
        gl->shader->init_menu_shaders(gl->shader_data);
    }
    return true;
}

// Loads the configured preset at start-up and tries the stock shader if that fails. With no usable
// back end it still returns true and leaves gl->shader null, so the code that follows has to test
// gl->shader before each use.
static bool gl_shader_init(gl_driver_state *gl)
{
    const char *preset = video_shader_get_preset_path();
    // A local copy, so that a preset of an unsupported type can be dropped by emptying the string;
    // an empty path then means the stock shader.
    char path[SHADER_PATH_MAX] = "";
    if (preset)
        strlcpy_vexa__(path, preset, sizeof(path));
    unsigned type = video_shader_parse_type(video_shader_path_extension(path));
    unsigned chosen = gl_get_fallback_shader_type(type);
    if (chosen == SHADER_TYPE_NONE)
    {
        log_error(
            "[GL]: Couldn't find any supported shader backend! Continuing without shaders.\n");
        return true;
    }
    // Without a preset there is nothing to warn about, even though an empty extension need not
    // parse as the chosen type.
    if (type != chosen && *path)
    {
        log_warn("[GL]: Shader preset %s is using unsupported shader type %s, falling back to "
                 "stock %s.\n",
                 path, video_shader_type_to_str(type), video_shader_type_to_str(chosen));
        path[0] = '\0';
    }
    const vexa_hw_render_callback *hwr = video_driver_get_hw_render();
    // Passes on the context's kind and version before the first shader is loaded below.
    gl_glsl_set_context_type(gl->core_context_in_use, hwr->version_major, hwr->version_minor);
    if (gl_shader_driver_init(gl, *path ? path : nullptr))
        return true;
    log_error("[GL]: Failed to initialize shader, falling back to stock.\n");
    return gl_shader_driver_init(gl, nullptr);
}

static unsigned gl_shader_num(gl_driver_state *gl)
{
    return gl->shader && gl->shader->num_shaders ? gl->shader->num_shaders(gl->shader_data) : 0;
}

// Filter and wrap of the first pass's input.
static void gl_pass1_filters(gl_driver_state *gl, bool smooth_default, GLenum *min_filter,
                             GLenum *wrap, bool *mipmap)
{
    // The caller's default holds unless the preset names a filter for pass 1, which filter_type
    // signals by returning true. Mipmapping is decided separately: smooth with mipmaps gives
    // GL_LINEAR_MIPMAP_LINEAR, and smooth without gives GL_LINEAR.
    bool smooth = smooth_default;
    bool mip =
        gl->shader && gl->shader->mipmap_input && gl->shader->mipmap_input(gl->shader_data, 1);
    bool pass_smooth = false;
    if (gl->shader && gl->shader->filter_type &&
        gl->shader->filter_type(gl->shader_data, 1, &pass_smooth))
        smooth = pass_smooth;
    unsigned wrap_type =
        gl->shader && gl->shader->wrap_type ? gl->shader->wrap_type(gl->shader_data, 1) : 0;
    *mipmap = mip;
    *min_filter = mip ? (smooth ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST)
                      : (smooth ? GL_LINEAR : GL_NEAREST);
    *wrap = gl_wrap_type_to_enum(wrap_type);
}

// Applies the filter and wrap of the shader just loaded to textures that already exist, so that a
// preset change need not recreate them.
static void gl_update_tex_filter_frame(gl_driver_state *gl)
{
    GLenum min_filter, wrap;
    bool mipmap;
    gl_pass1_filters(gl, host_settings()->bools.video_smooth, &min_filter, &wrap, &mipmap);
    gl->tex_mipmap = mipmap;
    // The magnification filter follows from the minification filter, so comparing these two values
    // is enough to see whether anything changed.
    if (min_filter == gl->tex_min_filter && wrap == gl->wrap_mode)
        return;
    gl->tex_min_filter = min_filter;
    gl->tex_mag_filter = gl_min_filter_to_mag(min_filter);
    gl->wrap_mode = wrap;
    for (unsigned i = 0; i < gl->textures; i++)
    {
        if (!gl->texture[i])
            continue;
        glBindTexture(GL_TEXTURE_2D, gl->texture[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (GLint)gl->wrap_mode);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (GLint)gl->wrap_mode);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (GLint)gl->tex_mag_filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (GLint)gl->tex_min_filter);
        gl->tex_nearest[i] = false;
    }
    glBindTexture(GL_TEXTURE_2D, gl->texture[gl->tex_index]);
}

// Sets the viewport with program 0 and then program 1 in use, so both are prepared for the current
// window size. Program 1 is the one left selected.
static void gl_set_default_viewports(gl_driver_state *gl)
{
    for (unsigned i = 0; i < 2; i++)
    {
        if (gl->shader && gl->shader->use)
            gl->shader->use(gl, gl->shader_data, i, true);
        gl_set_viewport(gl, gl->video_width, gl->video_height, false, true);
    }
}

// A preset whose passes ask for more than a frame can afford (a pass a hundred times the window,
// say) is refused with one line, and the stock shader takes its place; true then.
static bool gl_refuse_costly_chain(gl_driver_state *gl, const char *path)
{
    // Has to run right after gl_fbo_chain_init, whose verdict it reads from the chain.
    const gl_fbo_chain *chain = gl->chain;
    if (!chain || !chain->too_large)
        return false;
    // A pass number of zero or more names the one pass that is too big; a negative one means that
    // the passes together exceed the memory limit. The shift turns bytes into MiB, for example
    // 268435456 >> 20 = 256.
    if (chain->too_large_pass >= 0)
        log_error("[GL]: The shader preset \"%s\" is refused: its pass %d would be %.0f x %.0f, "
                  "more than %g times the output; the stock shader is used.\n",
                  path ? path : "", chain->too_large_pass, chain->too_large_width,
                  chain->too_large_height, GL_FBO_PASS_SCALE_MAX);
    else
        log_error("[GL]: The shader preset \"%s\" is refused: its passes would take more than "
                  "%llu MiB; the stock shader is used.\n",
                  path ? path : "", (unsigned long long)(GL_FBO_CHAIN_MAX_BYTES >> 20));
    // The refused preset is dismantled first, chain and then shader, and the chain is built once
    // more for the stock shader so that drawing can go on.
    gl_fbo_chain_deinit(gl);
    if (gl->shader && gl->shader_data)
        gl->shader->deinit(gl->shader_data);
    gl->shader_data = nullptr;
    gl_shader_driver_init(gl, nullptr);
    gl_fbo_chain_init(gl, gl->tex_w, gl->tex_h);
    return true;
}

// Swaps the shader while the driver runs: release the old one, load the new one, adjust filters
// and texture count, rebuild the chain, and set the viewports. True means that the requested
// preset is in use; false can also mean that the stock shader now runs in its place. It works in
// the driver's context and ends in the core's.
static bool gl_set_shader(void *data, unsigned type, const char *path)
{
    gl_driver_state *gl = (gl_driver_state *)data;
    if (!gl)
        return false;
    gl_bind_hw_render(gl, false);
    unsigned chosen = gl_get_fallback_shader_type(type);
    if (chosen == SHADER_TYPE_NONE)
    {
        log_error("[GL]: No supported shader backend found!\n");
        gl_bind_hw_render(gl, true);
        return false;
    }
    // The old shader goes before the new one is tried, so a failed load cannot return to it and
    // ends with the stock shader.
    if (gl->shader && gl->shader_data)
        gl->shader->deinit(gl->shader_data);
    gl->shader_data = nullptr;
    bool dropped = false;
    if (type != chosen)
    {
        log_error("[GL]: %s shader not supported, falling back to stock %s\n",
                  video_shader_type_to_str(type), video_shader_type_to_str(chosen));
        path = nullptr;
        dropped = true;
    }
    if (gl->fbo_inited)
    {
        // The chain was built for the old shader's passes, so it cannot serve the next one.
        gl_fbo_chain_deinit(gl);
        glBindTexture(GL_TEXTURE_2D, gl->texture[gl->tex_index]);
    }
    bool ok = gl_shader_driver_init(gl, path && *path ? path : nullptr);
    // Even after a failed load the chain and viewports are rebuilt, since the driver keeps drawing
    // with the stock shader.
    if (!ok)
    {
        gl_shader_driver_init(gl, nullptr);
        log_warn("[GL]: Failed to set multipass shader. Falling back to stock.\n");
        gl_fbo_chain_init(gl, gl->tex_w, gl->tex_h);
        gl_set_default_viewports(gl);
        gl_bind_hw_render(gl, true);
        return false;
    }
    gl_update_tex_filter_frame(gl);
    // One texture for the current frame and one for each earlier frame the shader samples: a
    // shader that looks back three frames needs four, limited to GL_MAX_TEXTURES.
    unsigned textures =
        gl->shader->get_prev_textures ? gl->shader->get_prev_textures(gl->shader_data) + 1 : 1;
    if (textures > GL_MAX_TEXTURES)
        textures = GL_MAX_TEXTURES;
    // The set only grows; a shader that needs fewer keeps the larger one. The framebuffers go
    // before the textures attached to them, and the count changes between deletion and creation,
    // because both take the number of names from gl->textures.
    if (textures > gl->textures)
    {
        if (gl->hw_render_use)
            gl_delete_hw_render_fbos(gl);
        gl_deinit_textures(gl);
        gl->textures = textures;
        gl->tex_index = 0;
        log_info("[GL]: Using %u textures.\n", gl->textures);
        gl_init_textures(gl);
        // New texture names need new framebuffers, made at the same size as the textures.
        if (gl->hw_render_use)
            gl_create_hw_render_fbos(gl, gl->tex_w, gl->tex_h);
    }
    gl_fbo_chain_init(gl, gl->tex_w, gl->tex_h);
    if (gl_refuse_costly_chain(gl, path))
        dropped = true;
    gl_set_default_viewports(gl);
    gl_bind_hw_render(gl, true);
    // A preset of a type the driver cannot run, or one it cannot afford, was replaced by the
    // stock shader: not applied.
    return !dropped;
}

// Overlays.

static void gl_free_overlay(gl_driver_state *gl)
{
    // The separate textures are deleted only when overlays is set, which gl_overlay_load does
    // after generating their names. The GL names go before the array that holds them is freed.
    if (gl->overlay_tex && gl->overlays)
        glDeleteTextures((GLsizei)gl->overlays, gl->overlay_tex);
    if (gl->overlay_atlas)
        glDeleteTextures(1, &gl->overlay_atlas);
    std::free(gl->overlay_tex);
    std::free(gl->overlay_vertex_coord);
    std::free(gl->overlay_tex_coord);
    std::free(gl->overlay_color_coord);
    std::free(gl->overlay_atlas_rect);
    std::free(gl->overlay_batch);
    // Everything returns to null or zero, so the function may be called again and gl_overlay_load
    // can start from an empty state. A null overlay_atlas_rect is also what tells
    // gl_overlay_tex_geom that the images have textures of their own.
    gl->overlay_tex = nullptr;
    gl->overlay_vertex_coord = gl->overlay_tex_coord = gl->overlay_color_coord = nullptr;
    gl->overlay_atlas_rect = gl->overlay_batch = nullptr;
    gl->overlay_atlas = 0;
    gl->overlays = 0;
}

// The four corners of a rectangle in triangle-strip order.
static void quad_corners(float *out, float x, float y, float w, float h)
{
    const float corners[8] = {x, y, x + w, y, x, y + h, x + w, y + h};
    std::memcpy(out, corners, sizeof(corners));
}

// Stores which part of an image its rectangle shows, in coordinates from 0 to 1 within that image.
// An index out of range is ignored without a message.
static void gl_overlay_tex_geom(void *data, unsigned image, float x, float y, float w, float h)
{
    gl_driver_state *gl = (gl_driver_state *)data;
    if (!gl || image >= gl->overlays)
        return;
    // In the atlas, the image's own coordinates map into its place there.
    if (gl->overlay_atlas_rect)
    {
        // The rectangle holds the image's origin and size within the atlas. With 0.25, 0.5, 0.5,
        // 0.25 and a request for the right half (x 0.5, y 0, w 0.5, h 1), the result is x 0.5, y
        // 0.5, w 0.25, h 0.25.
        const float *r = &gl->overlay_atlas_rect[image * 4];
        x = r[0] + x * r[2];
        y = r[1] + y * r[3];
        w *= r[2];
        h *= r[3];
    }
    quad_corners(&gl->overlay_tex_coord[image * 8], x, y, w, h);
}

// Fills an overlay texture: clamped at its edges, filtered linearly, in the driver's byte order.
static void gl_overlay_upload(GLuint texture, unsigned width, unsigned height,
                              const uint32_t *pixels, unsigned alignment)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    const GLenum params[4][2] = {{GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE},
                                 {GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE},
                                 {GL_TEXTURE_MAG_FILTER, GL_LINEAR},
                                 {GL_TEXTURE_MIN_FILTER, GL_LINEAR}};
    for (const auto &p : params)
        glTexParameteri(GL_TEXTURE_2D, p[0], (GLint)p[1]);
    glPixelStorei(GL_UNPACK_ALIGNMENT, (GLint)alignment);
    GLenum fmt = video_state_get_ptr()->use_rgba ? GL_RGBA : GL_BGRA_EXT;
    glTexImage2D(GL_TEXTURE_2D, 0, (GLint)fmt, (GLsizei)width, (GLsizei)height, 0, fmt,
                 GL_UNSIGNED_BYTE, pixels);
}

// Packs the images into one texture of at most max_size a side, rows of images each with a border
// of its edge pixels (so that linear filtering at an edge samples the image's own edge, as a
// texture of its own clamps to it). False when they do not fit (each then gets a texture).
static bool gl_overlay_pack(gl_driver_state *gl, const texture_image *images, unsigned count,
                            unsigned max_size)
{
    // A lone image gains nothing from sharing, and a limit of 0 means that the maximum texture
    // size could not be read.
    if (count < 2 || max_size == 0)
        return false;
    uint64_t area = 0;
    unsigned widest = 0;
    for (unsigned i = 0; i < count; i++)
    {
        unsigned w = images[i].pixels ? images[i].width : 1,
                 h = images[i].pixels ? images[i].height : 1;
        // Each image takes two more pixels per side length, one of border at either end. One image
        // that is too large rules out the atlas for all of them.
        if (w + 2 > max_size || h + 2 > max_size)
            return false;
        area += (uint64_t)(w + 2) * (h + 2);
        widest = std::max(widest, w + 2);
    }
    // The smallest power of two from 64 up whose square covers the total area and which takes the
    // widest image. Three images of 100 x 100 cover 3 * 102 * 102 = 31212 pixels; 128 squared is
    // 16384, too little, so the width becomes 256.
    unsigned width = 64;
    while (width < max_size && ((uint64_t)width * width < area || width < widest))
        width *= 2;
    // Doubling can overshoot a limit that is no power of two: with 3000 it goes from 2048 to 4096
    // and is cut back. The widest image still fits, as each was checked against the limit.
    width = std::min(width, max_size);
    // Shelf packing in the images' order.
    std::vector<unsigned> at_x(count), at_y(count);
    unsigned x = 0, y = 0, row = 0;
    for (unsigned i = 0; i < count; i++)
    {
        unsigned w = (images[i].pixels ? images[i].width : 1) + 2;
        unsigned h = (images[i].pixels ? images[i].height : 1) + 2;
        // Starts a new row below the tallest image of the finished one. In the example two images
        // of 102 fill 204 of 256, so the third goes to x = 0, y = 102.
        if (x + w > width)
        {
            x = 0;
            y += row;
            row = 0;
        }
        at_x[i] = x;
        at_y[i] = y;
        x += w;
        row = std::max(row, h);
    }
    unsigned height = 1;
    // The last row is not yet part of y, hence y + row: 102 + 102 = 204 in the example, which
    // gives a height of 256.
    while (height < y + row)
        height *= 2;
    // Covering the area does not ensure a fit, because rows leave gaps; only the finished layout
    // shows whether the height is allowed. Nothing has been stored in gl up to here, so returning
    // needs no cleanup.
    if (height > max_size)
        return false;
    // Starts as zeros, so the gaps between images are transparent.
    std::vector<uint32_t> atlas((size_t)width * height, 0);
    gl->overlay_atlas_rect = (float *)std::calloc(4 * (size_t)count, sizeof(float));
    if (!gl->overlay_atlas_rect)
        return false;
    static const uint32_t clear_pixel = 0;
    for (unsigned i = 0; i < count; i++)
    {
        bool has = images[i].pixels && images[i].width && images[i].height;
        unsigned w = has ? images[i].width : 1, h = has ? images[i].height : 1;
        const uint32_t *src = has ? images[i].pixels : &clear_pixel;
        // The image and its border: row -1 and h repeat the edge rows, column -1 and w the edge
        // columns.
        for (unsigned r = 0; r < h + 2; r++)
        {
            // Maps an atlas row to its source row with the first and last repeated: for h = 2,
            // rows 0, 1, 2, 3 read source rows 0, 0, 1, 1.
            unsigned sr = r == 0 ? 0 : r > h ? h - 1 : r - 1;
            uint32_t *dst = &atlas[(size_t)(at_y[i] + r) * width + at_x[i]];
            const uint32_t *line = src + (size_t)sr * w;
            dst[0] = line[0];
            std::memcpy(dst + 1, line, (size_t)w * sizeof(uint32_t));
            dst[w + 1] = line[w - 1];
        }
        float *rect = &gl->overlay_atlas_rect[i * 4];
        // The added 1 steps over the border, and the size leaves it out, so the coordinates cover
        // just the image and the border is reached by filtering alone.
        rect[0] = (float)(at_x[i] + 1) / (float)width;
        rect[1] = (float)(at_y[i] + 1) / (float)height;
        rect[2] = (float)w / (float)width;
        rect[3] = (float)h / (float)height;
    }
    glGenTextures(1, &gl->overlay_atlas);
    // glTexImage2D copies the pixels, so the local atlas may disappear when the function returns.
    gl_overlay_upload(gl->overlay_atlas, width, height, atlas.data(), 4);
    // The triangles of every image, two a rectangle, built each frame from the corners.
    gl->overlay_batch = (float *)std::calloc((size_t)count * 6 * 8, sizeof(float));
    if (!gl->overlay_batch)
    {
        // The texture and the rectangles are both undone. With rectangles left behind,
        // gl_overlay_tex_geom would map into an atlas that no longer exists while the images use
        // textures of their own.
        glDeleteTextures(1, &gl->overlay_atlas);
        gl->overlay_atlas = 0;
        std::free(gl->overlay_atlas_rect);
        gl->overlay_atlas_rect = nullptr;
        return false;
    }
    log_info("[GL]: The overlay's %u images share one %u x %u texture.\n", count, width, height);
    return true;
}

// Stores where on the screen an image goes. The caller counts y downwards and GL upwards, so the
// whole window (0, 0, 1, 1) becomes y = 1 with height -1, and the corners are (0,1), (1,1), (0,0),
// (1,0).
static void gl_overlay_vertex_geom(void *data, unsigned image, float x, float y, float w, float h)
{
    gl_driver_state *gl = (gl_driver_state *)data;
    if (!gl)
        return;
    if (image >= gl->overlays)
    {
        log_error("[GL]: Invalid overlay id: %u\n", image);
        return;
    }
    // y is measured from the top.
    quad_corners(&gl->overlay_vertex_coord[image * 8], x, 1.0f - y, w, -h);
}

// Replaces the whole overlay: the old one is freed first, so a failure leaves none. Zero images is
// a valid request that just removes it. The images go into a shared atlas if they fit, otherwise
// each gets its own texture.
static bool gl_overlay_load(void *data, const texture_image *images, unsigned num_images)
{
    gl_driver_state *gl = (gl_driver_state *)data;
    if (!gl)
        return false;
    gl_bind_hw_render(gl, false);
    gl_free_overlay(gl);
    if (num_images)
    {
        // Each image takes 8 floats of positions, 8 of texture coordinates and 16 of colours, that
        // is four corners of 2, 2 and 4 components.
        gl->overlay_tex = (GLuint *)std::calloc(num_images, sizeof(GLuint));
        gl->overlay_vertex_coord = (float *)std::calloc(2 * 4 * num_images, sizeof(float));
        gl->overlay_tex_coord = (float *)std::calloc(2 * 4 * num_images, sizeof(float));
        gl->overlay_color_coord = (float *)std::calloc(4 * 4 * num_images, sizeof(float));
        if (!gl->overlay_tex || !gl->overlay_vertex_coord || !gl->overlay_tex_coord ||
            !gl->overlay_color_coord)
        {
            // overlays is still 0 at this point, so gl_free_overlay deletes no names from an array
            // that was never filled; it only releases the memory.
            gl_free_overlay(gl);
            gl_bind_hw_render(gl, true);
            return false;
        }
        glGenTextures((GLsizei)num_images, gl->overlay_tex);
    }
    // Must precede the geometry calls in the loop, which reject any image not below this count.
    gl->overlays = num_images;
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    // Comes before the loop because gl_overlay_tex_geom needs the atlas rectangles to place each
    // image.
    bool packed = gl_overlay_pack(gl, images, num_images, max_size > 0 ? (unsigned)max_size : 0);
    for (unsigned i = 0; i < num_images; i++)
    {
        // Full white and opaque until gl_overlay_set_alpha changes the alpha.
        for (unsigned j = 0; j < 16; j++)
            gl->overlay_color_coord[16 * i + j] = 1.0f;
        gl_overlay_tex_geom(gl, i, 0, 0, 1, 1);
        gl_overlay_vertex_geom(gl, i, 0, 0, 1, 1);
        if (packed)
            continue;
        // An image the GL cannot hold would leave its texture incomplete, which samples as opaque
        // black over the game: it becomes one clear pixel instead, and the log says why.
        static const uint32_t clear_pixel = 0;
        // A copy of the description, so that substituting the clear pixel does not alter the
        // caller's image.
        texture_image image = images[i];
        if (!image.pixels || !image.width || !image.height ||
            (max_size > 0 &&
             (image.width > (unsigned)max_size || image.height > (unsigned)max_size)))
        {
            log_error("[GL]: Overlay image %u (%u x %u) does not fit a texture (at most %d x %d); "
                      "it is not drawn.\n",
                      i, image.width, image.height, max_size, max_size);
            image.width = image.height = 1;
            image.pixels = (uint32_t *)&clear_pixel;
        }
        // A row of an even number of four-byte pixels is a multiple of 8 bytes, an odd one is not:
        // 3 pixels take 12 bytes, and with an alignment of 8 GL would look for the next row at
        // byte 16.
        gl_overlay_upload(gl->overlay_tex[i], image.width, image.height, image.pixels,
                          (image.width & 1) ? 4 : 8);
    }
    glBindTexture(GL_TEXTURE_2D, gl->texture[gl->tex_index]);
    gl_bind_hw_render(gl, true);
    return true;
}

static void gl_overlay_enable(void *data, bool state)
{
    gl_driver_state *gl = (gl_driver_state *)data;
    if (!gl)
        return;
    gl->overlay_enable = state;
    // In fullscreen the mouse pointer follows the overlay, shown while it is enabled and hidden
    // otherwise; in a window it is left alone.
    if (gl->fullscreen && gl->ctx_driver->show_mouse)
        gl->ctx_driver->show_mouse(gl->ctx_data, state);
}

static void gl_overlay_full_screen(void *data, bool enable)
{
    gl_driver_state *gl = (gl_driver_state *)data;
    if (gl)
        gl->overlay_full_screen = enable;
}

static void gl_overlay_set_alpha(void *data, unsigned image, float mod)
{
    gl_driver_state *gl = (gl_driver_state *)data;
    if (!gl || image >= gl->overlays)
        return;
    float *color = &gl->overlay_color_coord[image * 16];
    // The colours are RGBA for four corners, so every fourth float is an alpha; setting all four
    // fades the image evenly.
    color[3] = color[7] = color[11] = color[15] = mod;
}

static const video_overlay_interface_t gl_overlay_interface = {
    gl_overlay_enable,      gl_overlay_load,        gl_overlay_tex_geom,
    gl_overlay_vertex_geom, gl_overlay_full_screen, gl_overlay_set_alpha,
};

static void gl_get_overlay_interface(void *, const video_overlay_interface_t **iface)
{
    *iface = &gl_overlay_interface;
}

// Menu texture and texture loading.

static void gl_set_texture_frame(void *data, const void *frame, bool rgb32, unsigned width,
                                 unsigned height, float alpha)
{
    gl_driver_state *gl = (gl_driver_state *)data;
    if (!gl)
        return;
    gl_bind_hw_render(gl, false);
    // Made on first use, filled again on each later call, and deleted in gl_free.
    if (!gl->menu_texture)
        glGenTextures(1, &gl->menu_texture);
    unsigned bpp = rgb32 ? 4 : 2;
    unsigned row = width * bpp;
    // The largest alignment that divides the row length, for rows without padding. A 16-bit row of
    // 321 pixels has 642 bytes and gets 2; a 32-bit one has 1284 bytes and gets 4.
    unsigned alignment = row % 8 == 0 ? 8 : row % 4 == 0 ? 4 : row % 2 == 0 ? 2 : 1;
    // Filter 0 is linear and 1 is nearest, neither of them with mipmaps.
    gl_load_texture_image(gl, gl->menu_texture, SHADER_WRAP_EDGE,
                          host_settings()->bools.menu_linear_filter ? 0 : 1, alignment, width,
                          height, frame, bpp);
    gl->menu_texture_alpha = alpha;
    gl->menu_texture_new = true;
    glBindTexture(GL_TEXTURE_2D, gl->texture[gl->tex_index]);
    gl_bind_hw_render(gl, true);
}

static void gl_set_texture_enable(void *data, bool state, bool full_screen)
{
    gl_driver_state *gl = (gl_driver_state *)data;
    if (!gl)
        return;
    // Marks the menu texture as new only when one of the settings really changes, so repeating the
    // same call has no such effect.
    if (gl->menu_texture_enable != state || gl->menu_texture_full_screen != full_screen)
        gl->menu_texture_new = true;
    gl->menu_texture_enable = state;
    gl->menu_texture_full_screen = full_screen;
}

// Carries the arguments of a texture load to the video thread. It owns nothing, and it lives on
// the stack of gl_load_texture, so the job has to be finished before that call returns.
struct gl_texture_load_job
{
    gl_driver_state *gl;
    const texture_image *image;
    unsigned filter;
};

// Returns the GL name as the texture's id, to be released later through gl_unload_texture. A null
// image still yields a name, for a texture of size 0 x 0.
static uintptr_t gl_load_texture_now(gl_driver_state *gl, const texture_image *image,
                                     unsigned filter)
{
    GLuint id = 0;
    glGenTextures(1, &id);
    gl_load_texture_image(gl, id, SHADER_WRAP_EDGE, filter, 4, image ? image->width : 0,
                          image ? image->height : 0, image ? image->pixels : nullptr, 4);
    glBindTexture(GL_TEXTURE_2D, gl->texture[gl->tex_index]);
    return id;
}

static int gl_load_texture_job(void *data)
{
    gl_texture_load_job *job = (gl_texture_load_job *)data;
    // Reduces the filter to two choices on this route: both mipmapped kinds become 2, and
    // everything else, nearest included, becomes linear.
    unsigned filter = job->filter == 2 || job->filter == 3 ? 2 : 0;
    return (int)gl_load_texture_now(job->gl, job->image, filter);
}

static uintptr_t gl_load_texture(void *data, void *image, bool threaded, unsigned filter)
{
    gl_driver_state *gl = (gl_driver_state *)data;
    if (!gl)
        return 0;
    if (threaded)
    {
        // A context can be current on one thread at a time, so the caller gives it up before the
        // video thread does the work.
        if (gl->ctx_driver->make_current)
            gl->ctx_driver->make_current(false);
        gl_texture_load_job job = {gl, (const texture_image *)image, filter};
        // The name travels as an int. Converting it to unsigned before widening keeps a name with
        // its top bit set from being sign-extended into a different 64-bit id.
        return (uintptr_t)(unsigned)video_thread_texture_load(&job, gl_load_texture_job);
    }
    return gl_load_texture_now(gl, (const texture_image *)image, filter);
}

// An id of 0 stands for no texture and is ignored. gl is used only to reach the context driver, so
// the texture is deleted even when gl is null, as long as a context is current.
static void gl_unload_texture(void *data, bool threaded, uintptr_t id)
{
    gl_driver_state *gl = (gl_driver_state *)data;
    if (!id)
        return;
    if (threaded && gl && gl->ctx_driver->make_current)
        gl->ctx_driver->make_current(false);
    GLuint name = (GLuint)id;
    glDeleteTextures(1, &name);
}

// Poke.

static uint32_t gl_get_flags(void *)
{
    return (1u << VIDEO_CAP_HARD_SYNC) | (1u << VIDEO_CAP_BLACK_FRAME_INSERTION) |
           (1u << VIDEO_CAP_MENU_FRAME_FILTERING) | (1u << 12);
}

static void gl_set_video_mode(void *data, unsigned width, unsigned height, bool fullscreen)
{
    gl_driver_state *gl = (gl_driver_state *)data;
    if (gl && gl->ctx_driver->set_video_mode)
        gl->ctx_driver->set_video_mode(gl->ctx_data, width, height, fullscreen);
}

// Asks the registered context driver rather than the one in the handle, which is ignored. Zero
// means that the rate is unknown, as with the "egl_uwp" context, whose slot is null.
static float gl_get_refresh_rate(void *)
{
    video_context_driver_t *ctx = video_context_driver_get_ptr();
    return ctx->get_refresh_rate ? ctx->get_refresh_rate(video_context_driver_get_data()) : 0.0f;
}

static void gl_get_video_output_size(void *data, unsigned *width, unsigned *height)
{
    gl_driver_state *gl = (gl_driver_state *)data;
    if (gl && gl->ctx_driver->get_video_output_size)
        gl->ctx_driver->get_video_output_size(gl->ctx_data, width, height);
}

static void gl_get_video_output_prev(void *data)
{
    gl_driver_state *gl = (gl_driver_state *)data;
    if (gl && gl->ctx_driver->get_video_output_prev)
        gl->ctx_driver->get_video_output_prev(gl->ctx_data);
}

static void gl_get_video_output_next(void *data)
{
    gl_driver_state *gl = (gl_driver_state *)data;
    if (gl && gl->ctx_driver->get_video_output_next)
        gl->ctx_driver->get_video_output_next(gl->ctx_data);
}

// Gives the core the framebuffer of the texture after the current one. With the single texture a
// hardware core starts with, that is always number 0; with four textures and index 3 it wraps to 0
// as well. A result of 0 is the window's own framebuffer, returned when there is nothing to render
// into.
static uintptr_t gl_get_current_framebuffer(void *data)
{
    gl_driver_state *gl = (gl_driver_state *)data;
    if (!gl || !gl->have_fbo || !gl->textures)
        return 0;
    return gl->hw_render_fbo[(gl->tex_index + 1) % gl->textures];
}

static vexa_proc_address_t gl_get_proc_address(void *data, const char *sym)
{
    gl_driver_state *gl = (gl_driver_state *)data;
    if (!gl || !gl->ctx_driver->get_proc_address)
        return nullptr;
    return gl->ctx_driver->get_proc_address(sym);
}

// Which aspect ratio was chosen is ignored here: the call only switches to keeping the aspect and
// raises should_resize, like gl_apply_state_changes.
static void gl_set_aspect_ratio(void *data, unsigned)
{
    gl_driver_state *gl = (gl_driver_state *)data;
    if (!gl)
        return;
    gl->keep_aspect = true;
    gl->should_resize = true;
}

static void gl_apply_state_changes(void *data)
{
    gl_driver_state *gl = (gl_driver_state *)data;
    if (gl)
        gl->should_resize = true;
}

static void gl_set_osd_msg(void *data, const char *msg, const font_params *params, void *font)
{
    font_driver_render_msg(data, msg, params, (font_handle_t *)font);
}

static void gl_show_mouse(void *data, bool state)
{
    gl_driver_state *gl = (gl_driver_state *)data;
    if (gl && gl->ctx_driver->show_mouse)
        gl->ctx_driver->show_mouse(gl->ctx_data, state);
}

static video_shader_t *gl_get_current_shader(void *data)
{
    gl_driver_state *gl = (gl_driver_state *)data;
    if (!gl || !gl->shader || !gl->shader->get_current_shader)
        return nullptr;
    return gl->shader->get_current_shader(gl->shader_data);
}

// Positional, so the order must follow the struct; a null slot is an operation this driver does
// not offer.
static const video_poke_interface_t gl_poke_interface = {
    gl_get_flags,
    gl_load_texture,
    gl_unload_texture,
    gl_set_video_mode,
    gl_get_refresh_rate,
    nullptr, // set_filtering
    gl_get_video_output_size,
    gl_get_video_output_prev,
    gl_get_video_output_next,
    gl_get_current_framebuffer,
    gl_get_proc_address,
    gl_set_aspect_ratio,
    gl_apply_state_changes,
    gl_set_texture_frame,
    gl_set_texture_enable,
    gl_set_osd_msg,
    gl_show_mouse,
    nullptr,
    gl_get_current_shader,
    nullptr,
    nullptr,
};

static void gl_get_poke_interface(void *, const video_poke_interface_t **iface)
{
    *iface = &gl_poke_interface;
}

// Driver slots.

static bool gl_alive(void *data)
{
    gl_driver_state *gl = (gl_driver_state *)data;
    if (!gl)
        return false;
    bool quit = false, resize = false;
    // Seeded with the present size, so a context driver that leaves them untouched changes
    // nothing.
    unsigned width = gl->video_width, height = gl->video_height;
    gl->ctx_driver->check_window(gl->ctx_data, &quit, &resize, &width, &height);
    // Quitting outranks a resize and is never taken back here, so once false the answer stays
    // false.
    if (quit)
        gl->quitting = true;
    else if (resize)
        gl->should_resize = true;
    // A size with a zero side is not stored; the last usable size remains, and with it the
    // viewport arithmetic.
    if (width && height)
    {
        video_driver_set_size(width, height);
        gl->video_width = width;
        gl->video_height = height;
    }
    return !gl->quitting;
}

// A context that cannot tell counts as focused.
static bool gl_focus(void *data)
{
    gl_driver_state *gl = (gl_driver_state *)data;
    if (gl && gl->ctx_driver && gl->ctx_driver->has_focus)
        return gl->ctx_driver->has_focus(gl->ctx_data);
    return true;
}

static bool gl_suppress_screensaver(void *data, bool enable)
{
    gl_driver_state *gl = (gl_driver_state *)data;
    if (gl && gl->ctx_data && gl->ctx_driver->suppress_screensaver)
        return gl->ctx_driver->suppress_screensaver(gl->ctx_data, enable);
    return false;
}

static bool gl_has_windowed(void *data)
{
    gl_driver_state *gl = (gl_driver_state *)data;
    return gl && gl->ctx_driver && gl->ctx_driver->has_windowed;
}

// The name refers to swaps that do not wait: state true gives interval 0. Otherwise the requested
// interval applies, with -1 for adaptive sync, which exists only for interval 1; an interval of 2
// stays 2 even with adaptive_vsync set.
static void gl_set_nonblock_state(void *data, bool state, bool adaptive_vsync,
                                  unsigned swap_interval)
{
    gl_driver_state *gl = (gl_driver_state *)data;
    if (!gl)
        return;
    int interval = state ? 0 : (int)swap_interval;
    if (adaptive_vsync && interval == 1)
        interval = -1;
    gl->swap_interval = interval;
    // The swap interval acts on the current context, so the driver's own one is bound before it is
    // set.
    gl_bind_hw_render(gl, false);
    if (gl->ctx_driver->swap_interval)
        gl->ctx_driver->swap_interval(gl->ctx_data, interval);
    gl_bind_hw_render(gl, true);
}

static void gl_set_rotation(void *data, unsigned rotation)
{
    gl_driver_state *gl = (gl_driver_state *)data;
    if (!gl)
        return;
    // rotation counts quarter turns, so 3 means 270 degrees.
    gl->rotation = 90 * rotation;
    gl_set_projection(gl, true);
}

static void gl_viewport_info(void *data, video_viewport_t *vp)
{
    gl_driver_state *gl = (gl_driver_state *)data;
    if (!gl)
        return;
    *vp = gl->vp;
    vp->full_width = gl->video_width;
    vp->full_height = gl->video_height;
    // gl->vp measures y from the bottom, the caller from the top. In a window 1080 high, a
    // viewport 800 high at y = 100 from the bottom starts 1080 - 100 - 800 = 180 from the top.
    vp->y = (int32_t)gl->video_height - gl->vp.y - (int32_t)gl->vp.height;
}

// Releases ordinary memory only. GL objects must be gone by now, or go with their context, because
// their names are lost with gl. Fields that were never set are null from calloc, which free
// accepts, so it also serves a half-finished gl_init.
static void gl_destroy_resources(gl_driver_state *gl)
{
    if (!gl)
        return;
    std::free(gl->empty_buf);
    std::free(gl->conv_buffer);
    std::free(gl->readback_buffer_screenshot);
    if (gl->scaler)
    {
        scaler_ctx_release(gl->scaler);
        std::free(gl->scaler);
    }
    std::free(gl->chain);
    std::free(gl);
}

// The order matters: everything that deletes GL objects runs while the context still exists, then
// the context is destroyed, and the plain memory goes last because gl_delete_hw_render_fbos still
// reads gl->chain.
static void gl_free(void *data)
{
    gl_driver_state *gl = (gl_driver_state *)data;
    if (!gl)
        return;
    gl_bind_hw_render(gl, false);
    screenshot_gl_readback_uninstall(gl);
    font_driver_free_osd();
    if (gl->shader && gl->shader_data)
        gl->shader->deinit(gl->shader_data);
    gl->shader_data = nullptr;
    gl_deinit_textures(gl);
    if (gl->menu_texture)
        glDeleteTextures(1, &gl->menu_texture);
    gl_free_overlay(gl);
    gl_pbo_readback_deinit(gl);
    gl_fbo_chain_deinit(gl);
    gl_delete_hw_render_fbos(gl);
    if (gl->ctx_driver && gl->ctx_driver->destroy)
        gl->ctx_driver->destroy(gl->ctx_data);
    video_context_driver_destroy();
    gl_destroy_resources(gl);
}

static bool gl_init_hw_render(gl_driver_state *gl, unsigned width, unsigned height)
{
    return gl_create_hw_render_fbos(gl, width, height);
}

// Starts the driver in steps that depend on each other: context and video mode, capabilities,
// pixel order, window size, shader, textures, pass chain, framebuffers of a core, then font and
// readback. Returns null on failure; on success the core's context is current.
static void *gl_init(const video_info_t *video, const input_driver **input, void **input_data)
{
    settings_t *settings = host_settings();
    frontend_state_t *st = frontend_state_get_ptr();
    const vexa_hw_render_callback *hwr = video_driver_get_hw_render();
    // Zeroed memory is what the failure path relies on: each pointer, name and flag not reached
    // yet reads as absent.
    gl_driver_state *gl = (gl_driver_state *)std::calloc(1, sizeof(*gl));
    if (!gl)
        return nullptr;
    unsigned hw_type = video_driver_hw_context_type();
    // A second context is used only for a core that renders with GL, and then only if the user's
    // setting or the core asks for it.
    gl->shared_context_use =
        hw_type != VEXA_HW_CONTEXT_NONE &&
        (settings->bools.video_shared_context || core_env_get()->hw_shared_context);

    unsigned major = hwr->version_major, minor = hwr->version_minor;
    // This context type implies version 3.0, whatever numbers the core filled in.
    if (hw_type == VEXA_HW_CONTEXT_OPENGLES3)
    {
        major = 3;
        minor = 0;
    }
    void *ctx_data = nullptr;
    const video_context_driver_t *ctx = video_context_driver_init_first(
        settings, gl, settings->arrays.video_context_driver, GFX_CTX_OPENGL_ES_API, major, minor,
        gl->shared_context_use, &ctx_data);
    // No context driver is stored yet, so only gl itself has to be freed; later failures go
    // through fail.
    if (!ctx)
    {
        std::free(gl);
        return nullptr;
    }
    video_context_driver_set(ctx);
    gl->ctx_driver = ctx;
    gl->ctx_data = ctx_data;
    log_info("[GL]: Found GL context: %s\n", ctx->ident);

    unsigned full_x = 0, full_y = 0;
    // This first query comes before the video mode is set and supplies the size for a fullscreen
    // request; the window's final size is asked for again further down.
    if (ctx->get_video_size)
        ctx->get_video_size(ctx_data, &full_x, &full_y);
    log_info("[GL]: Detecting screen resolution %ux%u.\n", full_x, full_y);

    int interval = video->vsync ? video->swap_interval : 0;
    // Adaptive sync, interval -1, needs three things together: support in the context driver, the
    // user's request, and a plain interval of 1.
    if (ctx->get_flags && ((ctx->get_flags(ctx_data) >> VIDEO_CAP_ADAPTIVE_VSYNC) & 1u) &&
        video->adaptive_vsync && interval == 1)
        interval = -1;
    gl->swap_interval = interval;
    // There may be no surface yet. The "egl_uwp" context remembers the value and applies it when
    // the video mode is set.
    if (ctx->swap_interval)
        ctx->swap_interval(ctx_data, interval);

    unsigned win_width = video->width, win_height = video->height;
    // A fullscreen request of 0 x 0 means the size of the screen; in a window the zeros are passed
    // on as they are.
    if (video->fullscreen && win_width == 0 && win_height == 0)
    {
        win_width = full_x;
        win_height = full_y;
    }

    // The common way out once the context driver is stored. It destroys the context instead of
    // deleting GL objects one by one, and then frees gl, so gl must not be touched after it.
    auto fail = [&](void) -> void *
    {
        video_context_driver_destroy();
        if (gl->ctx_driver && gl->ctx_driver->destroy)
            gl->ctx_driver->destroy(gl->ctx_data);
        gl_destroy_resources(gl);
        return nullptr;
    };

    // GL functions need the current context that this call makes, so no GL call may be moved above
    // it.
    if (!ctx->set_video_mode ||
        !ctx->set_video_mode(ctx_data, win_width, win_height, video->fullscreen))
        return fail();

    // The flags are read a second time because this bit depends on the surface, which did not
    // exist at the first query.
    gl->surface_unseen =
        ctx->get_flags && ((ctx->get_flags(ctx_data) >> GFX_CTX_FLAGS_SURFACE_UNSEEN) & 1u);
    if (ctx->get_proc_address)
    {
        // Looked up before the capability tests, which read these pointers; null simply means that
        // the feature is not used.
        gl->tex_storage_2d = (PFNGLTEXSTORAGE2DEXTPROC)ctx->get_proc_address("glTexStorage2DEXT");
        gl->egl_image_target = (PFNGLEGLIMAGETARGETTEXTURE2DOESPROC)ctx->get_proc_address(
            "glEGLImageTargetTexture2DOES");
    }

    // glGetError reports one error at a time. Draining old ones here means that the check at the
    // end of this function sees only errors raised in between.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    const char *vendor = (const char *)glGetString(GL_VENDOR);
    const char *renderer = (const char *)glGetString(GL_RENDERER);
    const char *version = (const char *)glGetString(GL_VERSION);
    log_info("[GL]: Vendor: %s, Renderer: %s.\n", vendor ? vendor : "", renderer ? renderer : "");
    log_info("[GL]: Version: %s.\n", version ? version : "");

    if (std::strcmp(ctx->ident, "null") == 0)
        return fail();
    char device[128];
    // Two parts of at most 63 characters, a space and the terminator make exactly 128 bytes, so
    // long names are cut and never overflow the buffer.
    std::snprintf(device, sizeof(device), "%.63s %.63s", vendor ? vendor : "",
                  renderer ? renderer : "");
    video_driver_set_gpu_device_string(device);
    video_driver_set_gpu_api_version_string(version ? version : "");
    // This pair identifies the unaccelerated OpenGL that Windows supplies when no graphics driver
    // provides one; the frontend changes to its GDI video driver instead.
    if (vendor && renderer && std::strcmp(vendor, "Microsoft Corporation") == 0 &&
        std::strcmp(renderer, "GDI Generic") == 0)
        video_driver_fallback_and_exit("gdi");

    if (hw_type == VEXA_HW_CONTEXT_OPENGL_CORE)
    {
        gl->core_context_in_use = true;
        video_context_driver_set_flags(1u << GFX_CTX_FLAGS_GL_CORE_CONTEXT);
        log_info("[GL]: Using Core GL context, setting up VAO...\n");
        log_error("[GL]: Failed to initialize VAOs.\n");
        gl->core_context_in_use = false;
        return fail();
    }

    // Comes before the capability results below, several of which are stored in it, and before the
    // shader and texture code that reads it.
    gl->chain = (gl_fbo_chain *)std::calloc(1, sizeof(gl_fbo_chain));
    if (!gl->chain)
    {
        log_error("[GL]: Renderchain could not be initialized.\n");
        return fail();
    }
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DITHER);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBlendEquation(GL_FUNC_ADD);
    gl->have_fbo = true;
    gl->hw_render_use = hw_type != VEXA_HW_CONTEXT_NONE;

    // glGenerateMipmap is core on every GLES context, where the desktop extension string is absent.
    gl->have_mipmap = gl_check_capability(gl, GL_CAPS_MIPMAP) ||
                      (version && std::strncmp(version, "OpenGL ES", 9) == 0);
    gl->have_es2_compat = gl_check_capability(gl, GL_CAPS_UNPACK_ROW_LENGTH);
    gl->have_sync = gl_check_capability(gl, GL_CAPS_SYNC);
    if (gl->have_sync && settings->bools.video_hard_sync)
        log_info("[GL]: Using ARB_sync to reduce latency.\n");
    video_display_lock();
    // Starts with BGRA, which spares 32-bit frames a conversion, and is switched to RGBA below if
    // the extension is missing. The flag is shared outside this driver's state, so both writes
    // hold the display lock. It has to be settled before any texture format is chosen.
    video_state_get_ptr()->use_rgba = false;
    video_display_unlock();
    gl->chain->has_fp_fbo = false;
    // The tests run from left to right, so image_target_init is called only for software frames on
    // a GL with the entry point and a context that has the slot.
    gl->chain->egl_images = !gl->hw_render_use && gl_check_capability(gl, GL_CAPS_EGLIMAGE) &&
                            ctx->image_target_init && ctx->image_target_init(ctx_data, video);
    if (!gl_check_capability(gl, GL_CAPS_BGRA8888))
    {
        video_display_lock();
        video_state_get_ptr()->use_rgba = true;
        video_display_unlock();
        log_warn("[GL]: GLES implementation does not have BGRA8888 extension.\n[GL]: 32-bit path "
                 "will require "
                 "conversion.\n");
    }
    gl->vsync = video->vsync;
    gl->fullscreen = video->fullscreen;
    // The window may have come out different from the request, so its real size is taken now. If
    // none is known, the requested size is used, and 640 x 480 after that.
    unsigned w = 0, h = 0;
    if (ctx->get_video_size)
        ctx->get_video_size(ctx_data, &w, &h);
    if (w && h)
        video_driver_set_size(w, h);
    video_driver_get_size(&gl->video_width, &gl->video_height);
    if (!gl->video_width || !gl->video_height)
    {
        gl->video_width = win_width ? win_width : 640;
        gl->video_height = win_height ? win_height : 480;
        video_driver_set_size(gl->video_width, gl->video_height);
    }
    log_info("[GL]: Using resolution %ux%u\n", gl->video_width, gl->video_height);

    // A core's render target needs one texture, while uploaded frames rotate through four. The
    // shader can raise the number below but not lower it.
    gl->textures = gl->hw_render_use ? 1 : 4;
    // Frames usually store the top row first and need the flipped corners; only a core that
    // declares a bottom-left origin gets the plain ones.
    gl->vertex_ptr = hwr->bottom_left_origin ? vertexes : vertexes_flipped;
    gl->hw_render_top_row_first = gl->hw_render_use && !hwr->bottom_left_origin;
    std::memcpy(gl->white_color, white_color, sizeof(white_color));

    gl->shader = shader_backends[0];
    if (!gl->shader)
    {
        log_error("[GL:]: Shader driver initialization failed.\n");
        return fail();
    }
    log_info("[GL]: Default shader backend found: %s.\n", gl->shader->ident);
    // The lookup above served the check and the log. The field is cleared so that
    // gl_shader_driver_init makes the choice after testing that GLSL is supported, and so that
    // null keeps its meaning of no shader.
    gl->shader = nullptr;
    if (!gl_shader_init(gl))
    {
        log_error("[GL]: Shader initialization failed.\n");
        return fail();
    }
    // The textures do not exist yet, so only the count has to grow here; gl_set_shader has to
    // recreate them for the same purpose.
    if (gl->shader && gl->shader->get_prev_textures)
    {
        unsigned wanted = gl->shader->get_prev_textures(gl->shader_data) + 1;
        if (wanted > GL_MAX_TEXTURES)
            wanted = GL_MAX_TEXTURES;
        if (wanted > gl->textures)
            gl->textures = wanted;
    }
    log_info("[GL]: Using %u textures.\n", gl->textures);
    log_info("[GL]: Loaded %u program(s).\n", gl_shader_num(gl));

    // A square that holds the largest frame expected: an input scale of 4 gives 1024 x 1024. A
    // scale of 0 counts as 1, since a texture cannot be empty.
    gl->tex_w = gl->tex_h = 256 * (video->input_scale ? video->input_scale : 1);
    gl->keep_aspect = video->force_aspect;
    gl_set_default_viewports(gl);

    bool mipmap = false;
    GLenum min_filter, wrap;
    // Uses the filter choice handed to this call; later shader changes read the user's current
    // setting instead.
    gl_pass1_filters(gl, video->smooth, &min_filter, &wrap, &mipmap);
    gl->tex_mipmap = mipmap;
    gl->video_info_smooth = video->smooth;
    gl->tex_min_filter = min_filter;
    gl->tex_mag_filter = gl_min_filter_to_mag(min_filter);
    gl->wrap_mode = wrap;

    // Needs the final use_rgba, and gl_init_textures needs its result.
    gl_set_texture_fmts(gl, video->rgb32);
    std::memcpy(gl->tex_info.coord, tex_coords, sizeof(tex_coords));
    // These pointers lead into gl itself and to static tables, so the structure must stay at this
    // address and must not be copied.
    gl->coords.vertex = gl->vertex_ptr;
    gl->coords.color = gl->white_color;
    gl->coords.tex_coord = gl->tex_info.coord;
    gl->coords.lut_tex_coord = tex_coords;
    gl->coords.vertices = 4;

    // Four bytes a pixel covers both frame formats. Widening to size_t first keeps the product
    // from overflowing 32 bits at large scales.
    size_t buf_size = (size_t)gl->tex_w * gl->tex_h * 4;
    gl->empty_buf = (uint8_t *)std::calloc(buf_size, 1);
    gl->conv_buffer = (uint8_t *)std::calloc(buf_size, 1);
    // Only the conversion buffer is required. Without empty_buf, gl_init_textures passes null and
    // the textures simply start with undefined contents.
    if (!gl->conv_buffer)
        return fail();
    // The chain is built once the frame textures exist, and its cost can be judged only after
    // that; a refused preset is replaced before the first frame.
    gl_init_textures(gl);
    gl_fbo_chain_init(gl, gl->tex_w, gl->tex_h);
    gl_refuse_costly_chain(gl, video_shader_get_preset_path());

    // The framebuffers attach the textures made above, so they cannot come earlier.
    if (gl->have_fbo && gl->hw_render_use && !gl_init_hw_render(gl, gl->tex_w, gl->tex_h))
    {
        log_error("[GL]: Hardware rendering context initialization failed.\n");
        return fail();
    }

    if (ctx->input_driver)
        ctx->input_driver(ctx_data, settings->arrays.input_joypad_driver, input, input_data);

    // An OSD font that already exists is kept. A font that cannot be loaded is only a warning,
    // since the driver can show frames without it.
    if (video->font_enable && !font_driver_get_osd())
    {
        font_handle_t *font = font_driver_init_first(
            gl, video->font_path && *video->font_path ? video->font_path : nullptr,
            video->font_size, false, video->is_threaded, FONT_DRIVER_RENDER_OPENGL_API);
        if (!font)
            log_warn("[Font]: Failed to initialize OSD font.\n");
        font_driver_set_osd(font);
    }

    // Readback through pixel buffers is only for recording of the finished picture; if it cannot
    // be set up, the driver goes on without it.
    gl->pbo_readback_enable = settings->bools.video_gpu_record && st->recording_enabled;
    if (gl->pbo_readback_enable && !gl_pbo_readback_init(gl))
        gl->pbo_readback_enable = false;

    char *error = gl_check_error();
    // Any GL error since the drain above makes the start fail. The font is freed here because it
    // was made after the earlier failure points, so fail does not handle it.
    if (error)
    {
        log_error("[GL]: %s\n", error);
        std::free(error);
        font_driver_free_osd();
        return fail();
    }
    // Installed after the last point of failure, so fail never has to undo it; gl_free uninstalls
    // it.
    screenshot_gl_readback_install(gl);
    // The driver's context was current throughout; the core expects its own one from here on.
    gl_bind_hw_render(gl, true);
    return gl;
}

// Positional like the tables above. The frontend reaches this driver through these slots alone,
// which is why most functions in the file are static.
const video_driver_t video_gl = {
    gl_init,
    gl_frame,
    gl_set_nonblock_state,
    gl_alive,
    gl_focus,
    gl_suppress_screensaver,
    gl_has_windowed,
    gl_set_shader,
    gl_free,
    "gl",
    gl_set_viewport,
    gl_set_rotation,
    gl_viewport_info,
    gl_read_viewport,
    nullptr, // read_frame_raw
    gl_get_overlay_interface,
    gl_get_poke_interface,
    gl_wrap_type_to_enum,
    stub_return_true,
};
