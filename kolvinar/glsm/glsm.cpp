// The core's GL state machine: a shadow of the GL state the core sets, wrappers that record it
// and skip redundant calls, deferred framebuffer binding, and bind/unbind around core work.
#include "glsm/glsm.h"

#include <GLES3/gl32.h>

#include <GLES2/gl2ext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "RendererHost.h"
#include "glsm/glsmsym.h"
#include "glsm/vglgen.h"

// The renderer's GL pointer table is refilled at every context reset.
void initGLFunctions();
// The renderer rebuilds its window and GL objects on a later context reset.
extern "C" void vexaChangeWindow(void) __attribute__((weak));
namespace
{

// The core option of frame-buffer emulation, from the renderer's host (on without options, as the
// renderer's own default).
bool fb_emulation_option()
{
    const renderer_host &host = renderer_host_get();
    if (host.read_options == nullptr)
    {
        return true;
    }
    renderer_options options;
    host.read_options(&options);
    return options.enableFBEmulation != 0;
}

constexpr int MAX_TEXTURE_UNITS = 32;
constexpr int MAX_ATTRIBS = 8;
constexpr GLuint MAX_FRAMEBUFFERS = 128000;
constexpr GLuint MAX_UNIFORM_PROGRAMS = 1024;
constexpr GLint MAX_UNIFORM_LOCATIONS = 1024;

struct gl_cached_state
{
    struct
    {
        GLuint ids[MAX_TEXTURE_UNITS];
        GLenum target[MAX_TEXTURE_UNITS];
    } bind_textures;
    struct
    {
        bool used;
        GLint size;
        GLenum type;
        GLboolean normalized;
        GLsizei stride;
        const GLvoid *pointer;
        GLuint buffer;
    } attrib_pointer[MAX_ATTRIBS];
    struct
    {
        bool enabled[MAX_ATTRIBS];
    } vertex_attrib_pointer;
    struct
    {
        GLuint array;
    } bindvertex;
    struct
    {
        GLenum pname;
        GLint param;
    } pixelstore_i;
    struct
    {
        GLint pack;
        GLint unpack;
    } pixelstore;
    struct
    {
        GLfloat r, g, b, a;
    } clear_color;
    struct
    {
        bool used;
        GLint x, y;
        GLsizei w, h;
    } scissor;
    struct
    {
        GLint x, y;
        GLsizei w, h;
    } viewport;
    struct
    {
        bool used;
        GLenum sfactor, dfactor;
        // Alpha factors of their own (vglBlendFuncColorAlpha), else the colour ones.
        bool split;
        GLenum srcAlpha, dstAlpha;
    } blendfunc;
    struct
    {
        bool used;
        GLenum srcRGB, dstRGB, srcAlpha, dstAlpha;
    } blendfunc_separate;
    struct
    {
        bool used;
        GLboolean red, green, blue, alpha;
    } colormask;
    struct
    {
        bool used;
        double depth;
    } cleardepth;
    struct
    {
        bool used;
        GLenum func;
    } depthfunc;
    struct
    {
        bool used;
        double zNear, zFar;
    } depthrange;
    struct
    {
        bool used;
        GLfloat factor, units;
    } polygonoffset;
    struct
    {
        bool used;
        GLenum func;
        GLint ref;
        GLuint mask;
    } stencilfunc;
    struct
    {
        bool used;
        GLenum sfail, dpfail, dppass;
    } stencilop;
    struct
    {
        bool used;
        GLenum mode;
    } frontface;
    struct
    {
        bool used;
        GLenum mode;
    } cullface;
    struct
    {
        bool used;
        GLuint mask;
    } stencilmask;
    struct
    {
        bool used;
        GLboolean mask;
    } depthmask;
    struct
    {
        GLenum mode;
    } readbuffer;
    struct
    {
        GLuint location;
        GLuint desired_location;
    } framebuf[2];
    GLuint vao;
    GLuint array_buffer;
    GLuint index_buffer;
    // False after a vertex array switch: the element binding is then the array's own.
    bool index_buffer_known;
    GLuint pack_buffer;
    GLuint unpack_buffer;
    GLuint renderbuffer;
    GLuint program;
    GLenum active_texture;
    int cap_state[SGL_CAP_MAX];
    int cap_translate[SGL_CAP_MAX];
};

struct gl_framebuffers
{
    int draw_buf_set;
    GLuint color_attachment;
    GLuint depth_attachment;
    // The object kind of each attachment: GL_TEXTURE_2D, GL_TEXTURE_2D_MULTISAMPLE or
    // GL_RENDERBUFFER; 0 when nothing is attached.
    GLenum color_target;
    GLenum depth_target;
    // The target of the last attachment made.
    GLenum target;
};

// Each form keeps the last value sent; a form's bit in `set` says it holds a value.
struct gl_program_uniforms
{
    GLfloat uniform1f[1];
    GLfloat uniform2f[2];
    GLfloat uniform3f[3];
    GLfloat uniform4f[4];
    GLint uniform1i[1];
    GLint uniform2i[2];
    GLint uniform3i[3];
    GLint uniform4i[4];
    unsigned char set;
};

enum UniformForm : unsigned char
{
    U1F = 1,
    U2F = 2,
    U3F = 4,
    U4F = 8,
    U1I = 16,
    U2I = 32,
    U4I = 64,
};

enum
{
    DRAW = 0,
    READ = 1
};

struct vexa_hw_render_callback hw_render;
gl_cached_state gl_state;
GLuint active_texture = 0;
GLint glsm_max_textures = 0;
uintptr_t default_framebuffer = 0;
bool copy_image_support = false;
std::unique_ptr<gl_framebuffers> framebuffers[MAX_FRAMEBUFFERS];
std::unique_ptr<gl_program_uniforms[]> program_uniforms[MAX_UNIFORM_PROGRAMS];
int window_first = 0;
int resetting_context = 0;

PFNGLDRAWRANGEELEMENTSBASEVERTEXPROC m_glDrawRangeElementsBaseVertex = nullptr;
PFNGLBUFFERSTORAGEEXTPROC m_glBufferStorage = nullptr;
PFNGLMEMORYBARRIERPROC m_glMemoryBarrier = nullptr;
PFNGLBINDIMAGETEXTUREPROC m_glBindImageTexture = nullptr;
PFNGLTEXSTORAGE2DMULTISAMPLEPROC m_glTexStorage2DMultisample = nullptr;
PFNGLCOPYIMAGESUBDATAPROC m_glCopyImageSubData = nullptr;
PFNGLENABLEIPROC m_glEnablei = nullptr;
PFNGLDISABLEIPROC m_glDisablei = nullptr;

template <typename T>
T lookup(const char *name)
{
    vexa_proc_address_t addr = glsm_get_proc_address(name);
    T result;
    static_assert(sizeof(result) == sizeof(addr), "function pointers have one size");
    std::memcpy(&result, &addr, sizeof(result));
    return result;
}

gl_framebuffers *tracked(GLuint name)
{
    return name < MAX_FRAMEBUFFERS ? framebuffers[name].get() : nullptr;
}

bool texture_unit_tracked(void)
{
    return active_texture < static_cast<GLuint>(MAX_TEXTURE_UNITS);
}

bool string_in_extensions(const char *extension)
{
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const char *name =
            reinterpret_cast<const char *>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (name != nullptr && std::strcmp(name, extension) == 0)
        {
            return true;
        }
    }
    return false;
}

void bind_fbo(GLenum target)
{
    switch (target)
    {
        case GL_FRAMEBUFFER:
        case GL_DRAW_FRAMEBUFFER:
            if (gl_state.framebuf[DRAW].desired_location != gl_state.framebuf[DRAW].location)
            {
                glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gl_state.framebuf[DRAW].desired_location);
                gl_state.framebuf[DRAW].location = gl_state.framebuf[DRAW].desired_location;
            }
            break;
        case GL_READ_FRAMEBUFFER:
            if (gl_state.framebuf[READ].desired_location != gl_state.framebuf[READ].location)
            {
                glBindFramebuffer(GL_READ_FRAMEBUFFER, gl_state.framebuf[READ].desired_location);
                gl_state.framebuf[READ].location = gl_state.framebuf[READ].desired_location;
            }
            break;
        default:
            break;
    }
}

// The uniform record of the current program at `location`, or null when it has no room in the
// cache (the call then goes to GL uncached).
gl_program_uniforms *uniform_record(GLint location)
{
    if (location < 0 || location >= MAX_UNIFORM_LOCATIONS ||
        gl_state.program >= MAX_UNIFORM_PROGRAMS)
    {
        return nullptr;
    }
    gl_program_uniforms *row = program_uniforms[gl_state.program].get();
    return row != nullptr ? &row[location] : nullptr;
}

void clear_program_uniforms(GLuint program)
{
    if (program >= MAX_UNIFORM_PROGRAMS)
    {
        return;
    }
    if (!program_uniforms[program])
    {
        program_uniforms[program].reset(new gl_program_uniforms[MAX_UNIFORM_LOCATIONS]);
    }
    std::memset(program_uniforms[program].get(), 0,
                sizeof(gl_program_uniforms) * MAX_UNIFORM_LOCATIONS);
}

template <typename T, size_t N>
bool uniform_same(gl_program_uniforms *rec, unsigned char form, const T (&cached)[N],
                  const T *values)
{
    if (rec == nullptr || (rec->set & form) == 0)
    {
        return false;
    }
    for (size_t i = 0; i < N; ++i)
    {
        if (!(cached[i] == values[i]))
        {
            return false;
        }
    }
    return true;
}

template <typename T, size_t N>
void uniform_store(gl_program_uniforms *rec, unsigned char form, T (&cached)[N], const T *values)
{
    if (rec == nullptr)
    {
        return;
    }
    for (size_t i = 0; i < N; ++i)
    {
        cached[i] = values[i];
    }
    rec->set |= form;
}

// Records one attachment of a tracked framebuffer; false when the GL call can be skipped.
bool record_attachment(gl_framebuffers *fb, GLenum attachment, GLenum target, GLuint name)
{
    fb->target = target;
    if (attachment == GL_COLOR_ATTACHMENT0)
    {
        if (name == fb->color_attachment && target == fb->color_target)
        {
            return false;
        }
        fb->color_attachment = name;
        fb->color_target = name != 0 ? target : 0;
    }
    else if (attachment == GL_DEPTH_ATTACHMENT)
    {
        if (name == fb->depth_attachment && target == fb->depth_target)
        {
            return false;
        }
        fb->depth_attachment = name;
        fb->depth_target = name != 0 ? target : 0;
    }
    return true;
}

GLuint framebuffer_for(GLenum target)
{
    return target == GL_READ_FRAMEBUFFER ? gl_state.framebuf[READ].desired_location
                                         : gl_state.framebuf[DRAW].desired_location;
}

// The attachment's object name and its kind, read back from the bound framebuffer.
void query_attachment(GLenum attachment, GLuint &name, GLenum &target)
{
    GLint type = GL_NONE;
    GLint object = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    if (type == GL_NONE)
    {
        name = 0;
        target = 0;
        return;
    }
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &object);
    name = static_cast<GLuint>(object);
    target = type == GL_RENDERBUFFER ? GL_RENDERBUFFER : GL_TEXTURE_2D;
}

void state_setup(void)
{
    GLint major = 0;
    GLint minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    const char *version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
    const bool gles = version != nullptr && std::strstr(version, "OpenGL ES") != nullptr;
    const int number = major * 10 + minor;
    copy_image_support = (gles ? number >= 32 : number >= 43) ||
                         string_in_extensions("GL_ARB_copy_image") ||
                         string_in_extensions("GL_EXT_copy_image");

    m_glDrawRangeElementsBaseVertex =
        lookup<PFNGLDRAWRANGEELEMENTSBASEVERTEXPROC>("glDrawRangeElementsBaseVertex");
    m_glBufferStorage = lookup<PFNGLBUFFERSTORAGEEXTPROC>("glBufferStorageEXT");
    m_glMemoryBarrier = lookup<PFNGLMEMORYBARRIERPROC>("glMemoryBarrier");
    m_glBindImageTexture = lookup<PFNGLBINDIMAGETEXTUREPROC>("glBindImageTexture");
    m_glTexStorage2DMultisample =
        lookup<PFNGLTEXSTORAGE2DMULTISAMPLEPROC>("glTexStorage2DMultisample");
    m_glCopyImageSubData = lookup<PFNGLCOPYIMAGESUBDATAPROC>("glCopyImageSubData");
    if (m_glCopyImageSubData == nullptr)
    {
        m_glCopyImageSubData = lookup<PFNGLCOPYIMAGESUBDATAPROC>("glCopyImageSubDataEXT");
    }
    m_glEnablei = lookup<PFNGLENABLEIPROC>("glEnablei");
    m_glDisablei = lookup<PFNGLDISABLEIPROC>("glDisablei");
    if (m_glEnablei == nullptr || m_glDisablei == nullptr)
    {
        m_glEnablei = lookup<PFNGLENABLEIPROC>("glEnableiEXT");
        m_glDisablei = lookup<PFNGLDISABLEIPROC>("glDisableiEXT");
    }
    if (m_glEnablei == nullptr || m_glDisablei == nullptr)
    {
        m_glEnablei = nullptr;
        m_glDisablei = nullptr;
    }

    std::memset(&gl_state, 0, sizeof(gl_state));
    gl_state.cap_translate[SGL_DEPTH_TEST] = GL_DEPTH_TEST;
    gl_state.cap_translate[SGL_BLEND] = GL_BLEND;
    gl_state.cap_translate[SGL_POLYGON_OFFSET_FILL] = GL_POLYGON_OFFSET_FILL;
    gl_state.cap_translate[SGL_FOG] = 0x0B60;
    gl_state.cap_translate[SGL_CULL_FACE] = GL_CULL_FACE;
    gl_state.cap_translate[SGL_ALPHA_TEST] = 0x0BC0;
    gl_state.cap_translate[SGL_SCISSOR_TEST] = GL_SCISSOR_TEST;
    gl_state.cap_translate[SGL_STENCIL_TEST] = GL_STENCIL_TEST;
    gl_state.cap_translate[SGL_DEPTH_CLAMP] = 0;
    gl_state.cap_translate[SGL_CLIP_DISTANCE0] = 0;
    gl_state.cap_translate[SGL_DITHER] = GL_DITHER;
    gl_state.cap_translate[SGL_SAMPLE_ALPHA_TO_COVERAGE] = GL_SAMPLE_ALPHA_TO_COVERAGE;
    gl_state.cap_translate[SGL_SAMPLE_COVERAGE] = GL_SAMPLE_COVERAGE;

    GLint units = 0;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    glsm_max_textures = units < 0 ? 0 : (units > MAX_TEXTURE_UNITS ? MAX_TEXTURE_UNITS : units);
    for (GLint i = 0; i < glsm_max_textures; ++i)
    {
        gl_state.bind_textures.ids[i] = 0;
        gl_state.bind_textures.target[i] = GL_TEXTURE_2D;
    }

    gl_state.array_buffer = 0;
    gl_state.index_buffer = 0;
    gl_state.index_buffer_known = true;
    gl_state.pixelstore.pack = 4;
    gl_state.pixelstore.unpack = 4;

    default_framebuffer = glsm_get_current_framebuffer();
    const GLuint def = static_cast<GLuint>(default_framebuffer);
    gl_state.framebuf[DRAW].location = gl_state.framebuf[DRAW].desired_location = def;
    gl_state.framebuf[READ].location = gl_state.framebuf[READ].desired_location = def;
    glBindFramebuffer(GL_FRAMEBUFFER, def);

    if (default_framebuffer < MAX_FRAMEBUFFERS)
    {
        if (!resetting_context || !framebuffers[def])
        {
            framebuffers[def].reset(new gl_framebuffers());
        }
        gl_framebuffers *fb = framebuffers[def].get();
        if (def != 0)
        {
            query_attachment(GL_COLOR_ATTACHMENT0, fb->color_attachment, fb->color_target);
            query_attachment(GL_DEPTH_ATTACHMENT, fb->depth_attachment, fb->depth_target);
        }
        else
        {
            fb->color_attachment = fb->depth_attachment = 0;
            fb->color_target = fb->depth_target = 0;
        }
        fb->target = GL_TEXTURE_2D;
    }

    gl_state.cullface.mode = GL_BACK;
    gl_state.frontface.mode = GL_CCW;
    gl_state.depthfunc.used = false;
    gl_state.depthfunc.func = GL_LESS;
    gl_state.colormask.used = false;
    gl_state.colormask.red = gl_state.colormask.green = gl_state.colormask.blue =
        gl_state.colormask.alpha = GL_TRUE;
    gl_state.polygonoffset.used = false;
    gl_state.blendfunc_separate.used = false;
    gl_state.blendfunc_separate.srcRGB = GL_ONE;
    gl_state.blendfunc_separate.dstRGB = GL_ZERO;
    gl_state.blendfunc_separate.srcAlpha = GL_ONE;
    gl_state.blendfunc_separate.dstAlpha = GL_ZERO;
}

void state_bind(void)
{
    // Vertex input and every buffer binding the shadow records.
    if (gl_state.vao != 0)
    {
        glBindVertexArray(gl_state.vao);
    }
    else
    {
        for (GLuint i = 0; i < MAX_ATTRIBS; ++i)
        {
            if (gl_state.vertex_attrib_pointer.enabled[i])
            {
                glEnableVertexAttribArray(i);
            }
            if (gl_state.attrib_pointer[i].used)
            {
                // A pointer is an offset into the buffer bound when it was set (a client
                // address for buffer 0).
                glBindBuffer(GL_ARRAY_BUFFER, gl_state.attrib_pointer[i].buffer);
                glVertexAttribPointer(
                    i, gl_state.attrib_pointer[i].size, gl_state.attrib_pointer[i].type,
                    gl_state.attrib_pointer[i].normalized, gl_state.attrib_pointer[i].stride,
                    gl_state.attrib_pointer[i].pointer);
            }
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER,
                     gl_state.index_buffer_known ? gl_state.index_buffer : 0);
        if (!gl_state.index_buffer_known)
        {
            gl_state.index_buffer = 0;
            gl_state.index_buffer_known = true;
        }
    }
    glBindBuffer(GL_ARRAY_BUFFER, gl_state.array_buffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, gl_state.pack_buffer);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, gl_state.unpack_buffer);
    glBindRenderbuffer(GL_RENDERBUFFER, gl_state.renderbuffer);

    glPixelStorei(GL_UNPACK_ALIGNMENT, gl_state.pixelstore.unpack);
    glPixelStorei(GL_PACK_ALIGNMENT, gl_state.pixelstore.pack);

    if (!fb_emulation_option())
    {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(default_framebuffer));
        gl_state.framebuf[DRAW].location = gl_state.framebuf[READ].location =
            static_cast<GLuint>(default_framebuffer);
    }
    else
    {
        // Unknown: the first operation that needs a framebuffer binds the wanted one.
        gl_state.framebuf[DRAW].location = gl_state.framebuf[READ].location = 0;
    }

    for (int i = 0; i < SGL_CAP_MAX; ++i)
    {
        if (gl_state.cap_state[i] && gl_state.cap_translate[i] != 0)
        {
            glEnable(static_cast<GLenum>(gl_state.cap_translate[i]));
        }
    }

    if (gl_state.blendfunc.used && gl_state.blendfunc.split)
    {
        glBlendFuncSeparate(gl_state.blendfunc.sfactor, gl_state.blendfunc.dfactor,
                            gl_state.blendfunc.srcAlpha, gl_state.blendfunc.dstAlpha);
    }
    else if (gl_state.blendfunc.used)
    {
        glBlendFunc(gl_state.blendfunc.sfactor, gl_state.blendfunc.dfactor);
    }
    if (gl_state.blendfunc_separate.used)
    {
        glBlendFuncSeparate(gl_state.blendfunc_separate.srcRGB, gl_state.blendfunc_separate.dstRGB,
                            gl_state.blendfunc_separate.srcAlpha,
                            gl_state.blendfunc_separate.dstAlpha);
    }
    glClearColor(gl_state.clear_color.r, gl_state.clear_color.g, gl_state.clear_color.b,
                 gl_state.clear_color.a);
    if (gl_state.depthfunc.used)
    {
        glDepthFunc(gl_state.depthfunc.func);
    }
    if (gl_state.colormask.used)
    {
        glColorMask(gl_state.colormask.red, gl_state.colormask.green, gl_state.colormask.blue,
                    gl_state.colormask.alpha);
    }
    if (gl_state.cullface.used)
    {
        glCullFace(gl_state.cullface.mode);
    }
    if (gl_state.depthmask.used)
    {
        glDepthMask(gl_state.depthmask.mask);
    }
    if (gl_state.polygonoffset.used)
    {
        glPolygonOffset(gl_state.polygonoffset.factor, gl_state.polygonoffset.units);
    }
    if (gl_state.scissor.used)
    {
        glScissor(gl_state.scissor.x, gl_state.scissor.y, gl_state.scissor.w, gl_state.scissor.h);
    }

    glUseProgram(gl_state.program);
    glViewport(gl_state.viewport.x, gl_state.viewport.y, gl_state.viewport.w, gl_state.viewport.h);

    if (gl_state.frontface.used)
    {
        glFrontFace(gl_state.frontface.mode);
    }
    if (gl_state.stencilmask.used)
    {
        glStencilMask(gl_state.stencilmask.mask);
    }
    if (gl_state.stencilop.used)
    {
        glStencilOp(gl_state.stencilop.sfail, gl_state.stencilop.dpfail, gl_state.stencilop.dppass);
    }
    if (gl_state.stencilfunc.used)
    {
        glStencilFunc(gl_state.stencilfunc.func, gl_state.stencilfunc.ref,
                      gl_state.stencilfunc.mask);
    }

    // Every unit the shadow knows gets its texture back (the frontend may have rebound any of
    // them), then the core's active unit.
    for (GLint i = 0; i < glsm_max_textures; ++i)
    {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        glBindTexture(gl_state.bind_textures.target[i] != 0 ? gl_state.bind_textures.target[i]
                                                            : GL_TEXTURE_2D,
                      gl_state.bind_textures.ids[i]);
    }
    glActiveTexture(GL_TEXTURE0 + active_texture);
}

void state_unbind(void)
{
    for (int i = 0; i < SGL_CAP_MAX; ++i)
    {
        if (gl_state.cap_state[i] && gl_state.cap_translate[i] != 0)
        {
            glDisable(static_cast<GLenum>(gl_state.cap_translate[i]));
        }
    }

    glBlendFunc(GL_ONE, GL_ZERO);
    if (gl_state.colormask.used)
    {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    if (gl_state.blendfunc_separate.used)
    {
        glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    }
    if (gl_state.cullface.used)
    {
        glCullFace(GL_BACK);
    }
    if (gl_state.depthmask.used)
    {
        glDepthMask(GL_TRUE);
    }
    if (gl_state.polygonoffset.used)
    {
        glPolygonOffset(0, 0);
    }

    glUseProgram(0);
    glClearColor(0, 0, 0, 0);

    if (gl_state.depthrange.used)
    {
        gl_state.depthrange.used = true;
        gl_state.depthrange.zNear = 0.0;
        gl_state.depthrange.zFar = 1.0;
        glDepthRangef(0.0f, 1.0f);
    }

    glStencilMask(1);
    glFrontFace(GL_CCW);
    if (gl_state.depthfunc.used)
    {
        glDepthFunc(GL_LESS);
    }
    if (gl_state.stencilop.used)
    {
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    }
    if (gl_state.stencilfunc.used)
    {
        glStencilFunc(GL_ALWAYS, 0, 1);
    }

    // The frontend finds no texture of the core bound and unit 0 active.
    for (GLint i = 0; i < glsm_max_textures; ++i)
    {
        if (gl_state.bind_textures.ids[i] != 0)
        {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
            glBindTexture(gl_state.bind_textures.target[i] != 0 ? gl_state.bind_textures.target[i]
                                                                : GL_TEXTURE_2D,
                          0);
        }
    }
    glActiveTexture(GL_TEXTURE0);

    if (gl_state.vao != 0)
    {
        glBindVertexArray(0);
    }
    else
    {
        for (GLuint i = 0; i < MAX_ATTRIBS; ++i)
        {
            if (gl_state.vertex_attrib_pointer.enabled[i])
            {
                glDisableVertexAttribArray(i);
            }
        }
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

bool context_init(glsm_ctx_params_t *params)
{
    if (params == nullptr || params->environ_cb == nullptr)
    {
        return false;
    }
    std::memset(&hw_render, 0, sizeof(hw_render));
    hw_render.context_type = VEXA_HW_CONTEXT_OPENGLES3;
    hw_render.context_reset = params->context_reset;
    hw_render.context_destroy = params->context_destroy;
    hw_render.depth = true;
    hw_render.stencil = params->stencil;
    hw_render.bottom_left_origin = !params->top_left_origin;
    hw_render.cache_context = true;
    return params->environ_cb(VEXA_ENVIRONMENT_SET_HW_RENDER, &hw_render);
}

void context_reset(void)
{
    vglgen_resolve_symbols(hw_render.get_proc_address);
    initGLFunctions();
    if (!window_first)
    {
        window_first = 1;
        return;
    }
    resetting_context = 1;
    state_setup();
    if (vexaChangeWindow != nullptr)
    {
        vexaChangeWindow();
    }
    state_unbind();
    resetting_context = 0;
}

} // namespace

// ---- control ----

vexa_proc_address_t glsm_get_proc_address(const char *sym)
{
    if (hw_render.get_proc_address == nullptr || sym == nullptr)
    {
        return nullptr;
    }
    return hw_render.get_proc_address(sym);
}

uintptr_t glsm_get_current_framebuffer(void)
{
    return hw_render.get_current_framebuffer != nullptr ? hw_render.get_current_framebuffer() : 0;
}

bool glsm_ctl(enum glsm_state_ctl state, void *data)
{
    switch (state)
    {
        case GLSM_CTL_NONE:
            return true;
        case GLSM_CTL_STATE_SETUP:
            state_setup();
            return true;
        case GLSM_CTL_STATE_BIND:
            state_bind();
            return true;
        case GLSM_CTL_STATE_UNBIND:
            state_unbind();
            return true;
        case GLSM_CTL_STATE_CONTEXT_RESET:
            context_reset();
            return true;
        case GLSM_CTL_STATE_CONTEXT_DESTROY:
            return true;
        case GLSM_CTL_STATE_CONTEXT_INIT:
            return context_init(static_cast<glsm_ctx_params_t *>(data));
        case GLSM_CTL_IS_IMM_VBO:
            return false;
        case GLSM_CTL_SET_IMM_VBO:
        case GLSM_CTL_UNSET_IMM_VBO:
            return true;
        case GLSM_CTL_IMM_VBO_DISABLE:
        case GLSM_CTL_IMM_VBO_DRAW:
            return false;
        case GLSM_CTL_PROC_ADDRESS_GET:
        {
            glsm_ctx_proc_address_t *proc = static_cast<glsm_ctx_proc_address_t *>(data);
            if (hw_render.get_proc_address == nullptr || proc == nullptr)
            {
                return false;
            }
            proc->addr = hw_render.get_proc_address;
            return true;
        }
    }
    return true;
}

// ---- capabilities ----

void vglEnable(GLenum cap)
{
    if (cap >= SGL_CAP_MAX || gl_state.cap_state[cap])
    {
        return;
    }
    if (gl_state.cap_translate[cap] != 0)
    {
        glEnable(static_cast<GLenum>(gl_state.cap_translate[cap]));
    }
    gl_state.cap_state[cap] = 1;
}

void vglDisable(GLenum cap)
{
    if (cap >= SGL_CAP_MAX || !gl_state.cap_state[cap])
    {
        return;
    }
    if (gl_state.cap_translate[cap] != 0)
    {
        glDisable(static_cast<GLenum>(gl_state.cap_translate[cap]));
    }
    gl_state.cap_state[cap] = 0;
}

GLboolean vglIsEnabled(GLenum cap)
{
    return cap < SGL_CAP_MAX && gl_state.cap_state[cap] ? GL_TRUE : GL_FALSE;
}

GLboolean vglHasIndexedEnable(void)
{
    return m_glEnablei != nullptr && m_glDisablei != nullptr ? GL_TRUE : GL_FALSE;
}

void vglEnablei(GLenum target, GLuint index)
{
    if (m_glEnablei == nullptr)
    {
        return;
    }
    if (target == GL_BLEND && index == 0)
    {
        if (gl_state.cap_state[SGL_BLEND])
        {
            return;
        }
        gl_state.cap_state[SGL_BLEND] = 1;
    }
    m_glEnablei(target, index);
}

void vglDisablei(GLenum target, GLuint index)
{
    if (m_glDisablei == nullptr)
    {
        return;
    }
    if (target == GL_BLEND && index == 0)
    {
        if (!gl_state.cap_state[SGL_BLEND])
        {
            return;
        }
        gl_state.cap_state[SGL_BLEND] = 0;
    }
    m_glDisablei(target, index);
}

// ---- fixed-function state ----

void vglBlendFunc(GLenum sfactor, GLenum dfactor)
{
    gl_state.blendfunc.used = true;
    if (gl_state.blendfunc.sfactor == sfactor && gl_state.blendfunc.dfactor == dfactor &&
        !gl_state.blendfunc.split)
    {
        return;
    }
    glBlendFunc(sfactor, dfactor);
    gl_state.blendfunc.sfactor = sfactor;
    gl_state.blendfunc.dfactor = dfactor;
    gl_state.blendfunc.split = false;
}

void vglBlendFuncColorAlpha(GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha)
{
    if (srcAlpha == srcRGB && dstAlpha == dstRGB)
    {
        vglBlendFunc(srcRGB, dstRGB);
        return;
    }
    const bool recorded = gl_state.blendfunc.split && gl_state.blendfunc.sfactor == srcRGB &&
                          gl_state.blendfunc.dfactor == dstRGB &&
                          gl_state.blendfunc.srcAlpha == srcAlpha &&
                          gl_state.blendfunc.dstAlpha == dstAlpha;
    if (!recorded)
    {
        glBlendFuncSeparate(srcRGB, dstRGB, srcAlpha, dstAlpha);
    }
    gl_state.blendfunc = {true, srcRGB, dstRGB, true, srcAlpha, dstAlpha};
}

void vglBlendFuncSeparate(GLenum sfactor, GLenum dfactor)
{
    gl_state.blendfunc_separate.used = true;
    glBlendFunc(sfactor, dfactor);
    gl_state.blendfunc_separate.srcRGB = sfactor;
    gl_state.blendfunc_separate.dstRGB = dfactor;
    gl_state.blendfunc_separate.srcAlpha = sfactor;
    gl_state.blendfunc_separate.dstAlpha = dfactor;
}

void vglBlendColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha)
{
    glBlendColor(red, green, blue, alpha);
}

void vglBlendEquation(GLenum mode)
{
    glBlendEquation(mode);
}

void vglBlendEquationSeparate(GLenum modeRGB, GLenum modeAlpha)
{
    glBlendEquationSeparate(modeRGB, modeAlpha);
}

void vglClearColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha)
{
    if (gl_state.clear_color.r == red && gl_state.clear_color.g == green &&
        gl_state.clear_color.b == blue && gl_state.clear_color.a == alpha)
    {
        return;
    }
    glClearColor(red, green, blue, alpha);
    gl_state.clear_color.r = red;
    gl_state.clear_color.g = green;
    gl_state.clear_color.b = blue;
    gl_state.clear_color.a = alpha;
}

void vglScissor(GLint x, GLint y, GLsizei width, GLsizei height)
{
    gl_state.scissor.used = true;
    if (gl_state.scissor.x == x && gl_state.scissor.y == y && gl_state.scissor.w == width &&
        gl_state.scissor.h == height)
    {
        return;
    }
    glScissor(x, y, width, height);
    gl_state.scissor.x = x;
    gl_state.scissor.y = y;
    gl_state.scissor.w = width;
    gl_state.scissor.h = height;
}

void vglViewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    if (gl_state.viewport.x == x && gl_state.viewport.y == y && gl_state.viewport.w == width &&
        gl_state.viewport.h == height)
    {
        return;
    }
    glViewport(x, y, width, height);
    gl_state.viewport.x = x;
    gl_state.viewport.y = y;
    gl_state.viewport.w = width;
    gl_state.viewport.h = height;
}

void vglColorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha)
{
    gl_state.colormask.used = true;
    if (gl_state.colormask.red == red && gl_state.colormask.green == green &&
        gl_state.colormask.blue == blue && gl_state.colormask.alpha == alpha)
    {
        return;
    }
    glColorMask(red, green, blue, alpha);
    gl_state.colormask.red = red;
    gl_state.colormask.green = green;
    gl_state.colormask.blue = blue;
    gl_state.colormask.alpha = alpha;
}

void vglDepthFunc(GLenum func)
{
    gl_state.depthfunc.used = true;
    if (gl_state.depthfunc.func == func)
    {
        return;
    }
    glDepthFunc(func);
    gl_state.depthfunc.func = func;
}

void vglFrontFace(GLenum mode)
{
    gl_state.frontface.used = true;
    if (gl_state.frontface.mode == mode)
    {
        return;
    }
    glFrontFace(mode);
    gl_state.frontface.mode = mode;
}

void vglCullFace(GLenum mode)
{
    gl_state.cullface.used = true;
    if (gl_state.cullface.mode == mode)
    {
        return;
    }
    glCullFace(mode);
    gl_state.cullface.mode = mode;
}

void vglStencilFunc(GLenum func, GLint ref, GLuint mask)
{
    gl_state.stencilfunc.used = true;
    if (gl_state.stencilfunc.func == func && gl_state.stencilfunc.ref == ref &&
        gl_state.stencilfunc.mask == mask)
    {
        return;
    }
    glStencilFunc(func, ref, mask);
    gl_state.stencilfunc.func = func;
    gl_state.stencilfunc.ref = ref;
    gl_state.stencilfunc.mask = mask;
}

void vglStencilOp(GLenum sfail, GLenum dpfail, GLenum dppass)
{
    gl_state.stencilop.used = true;
    if (gl_state.stencilop.sfail == sfail && gl_state.stencilop.dpfail == dpfail &&
        gl_state.stencilop.dppass == dppass)
    {
        return;
    }
    glStencilOp(sfail, dpfail, dppass);
    gl_state.stencilop.sfail = sfail;
    gl_state.stencilop.dpfail = dpfail;
    gl_state.stencilop.dppass = dppass;
}

void vglStencilMask(GLuint mask)
{
    glStencilMask(mask);
    gl_state.stencilmask.used = true;
    gl_state.stencilmask.mask = mask;
}

void vglDepthMask(GLboolean flag)
{
    glDepthMask(flag);
    gl_state.depthmask.used = true;
    gl_state.depthmask.mask = flag;
}

void vglPolygonOffset(GLfloat factor, GLfloat units)
{
    glPolygonOffset(factor, units);
    gl_state.polygonoffset.used = true;
    gl_state.polygonoffset.factor = factor;
    gl_state.polygonoffset.units = units;
}

void vglDepthRange(double zNear, double zFar)
{
    glDepthRangef(static_cast<GLfloat>(zNear), static_cast<GLfloat>(zFar));
    gl_state.depthrange.used = true;
    gl_state.depthrange.zNear = zNear;
    gl_state.depthrange.zFar = zFar;
}

void vglClearDepth(double depth)
{
    glClearDepthf(static_cast<GLfloat>(depth));
    gl_state.cleardepth.used = true;
    gl_state.cleardepth.depth = depth;
}

void vglReadBuffer(GLenum mode)
{
    glReadBuffer(mode);
    gl_state.readbuffer.mode = mode;
}

void vglPixelStorei(GLenum pname, GLint param)
{
    if (pname == GL_UNPACK_ALIGNMENT)
    {
        if (gl_state.pixelstore.unpack == param)
        {
            return;
        }
        glPixelStorei(pname, param);
        gl_state.pixelstore.unpack = param;
        return;
    }
    if (pname == GL_PACK_ALIGNMENT)
    {
        if (gl_state.pixelstore.pack == param)
        {
            return;
        }
        glPixelStorei(pname, param);
        gl_state.pixelstore.pack = param;
        return;
    }
    glPixelStorei(pname, param);
}

void vglLineWidth(GLfloat width)
{
    glLineWidth(width);
}

void vglFinish(void)
{
    glFinish();
}

// ---- queries ----

GLenum vglGetError(void)
{
    return glGetError();
}

void vglGetIntegerv(GLenum pname, GLint *data)
{
    glGetIntegerv(pname, data);
}

void vglGetFloatv(GLenum pname, GLfloat *data)
{
    glGetFloatv(pname, data);
}

void vglGetInteger64v(GLenum pname, GLint64 *data)
{
    glGetInteger64v(pname, data);
}

const GLubyte *vglGetString(GLenum name)
{
    return glGetString(name);
}

const GLubyte *vglGetStringi(GLenum name, GLuint index)
{
    return glGetStringi(name, index);
}

// ---- drawing ----

void vglClear(GLbitfield mask)
{
    bind_fbo(GL_FRAMEBUFFER);
    glClear(mask);
}

void vglClearBufferfv(GLenum buffer, GLint drawbuffer, const GLfloat *value)
{
    bind_fbo(GL_FRAMEBUFFER);
    glClearBufferfv(buffer, drawbuffer, value);
}

void vglClearBufferfi(GLenum, GLint, GLfloat, GLint) {}

void vglDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    bind_fbo(GL_FRAMEBUFFER);
    glDrawArrays(mode, first, count);
}

void vglDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid *indices)
{
    bind_fbo(GL_FRAMEBUFFER);
    glDrawElements(mode, count, type, indices);
}

void vglDrawRangeElementsBaseVertex(GLenum mode, GLuint start, GLuint end, GLsizei count,
                                    GLenum type, const GLvoid *indices, GLint basevertex)
{
    bind_fbo(GL_FRAMEBUFFER);
    if (m_glDrawRangeElementsBaseVertex != nullptr)
    {
        m_glDrawRangeElementsBaseVertex(mode, start, end, count, type, indices, basevertex);
    }
}

void vglDrawElementsBaseVertex(GLenum, GLsizei, GLenum, const GLvoid *, GLint) {}

void vglReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                   GLvoid *pixels)
{
    bind_fbo(GL_READ_FRAMEBUFFER);
    glReadPixels(x, y, width, height, format, type, pixels);
}

// ---- vertex input and buffers ----

void vglGenVertexArrays(GLsizei n, GLuint *arrays)
{
    glGenVertexArrays(n, arrays);
}

void vglBindVertexArray(GLuint array)
{
    bind_fbo(GL_FRAMEBUFFER);
    glBindVertexArray(array);
    gl_state.bindvertex.array = array;
    gl_state.vao = array;
    // The element buffer binding belongs to the vertex array now bound.
    gl_state.index_buffer_known = false;
}

void vglDeleteVertexArrays(GLsizei n, const GLuint *arrays)
{
    for (GLsizei i = 0; arrays != nullptr && i < n; ++i)
    {
        if (arrays[i] != 0 && arrays[i] == gl_state.vao)
        {
            gl_state.vao = 0;
            gl_state.bindvertex.array = 0;
            gl_state.index_buffer_known = false;
        }
    }
    glDeleteVertexArrays(n, arrays);
}

void vglEnableVertexAttribArray(GLuint index)
{
    if (index < MAX_ATTRIBS)
    {
        gl_state.vertex_attrib_pointer.enabled[index] = true;
    }
    glEnableVertexAttribArray(index);
}

void vglDisableVertexAttribArray(GLuint index)
{
    if (index < MAX_ATTRIBS)
    {
        gl_state.vertex_attrib_pointer.enabled[index] = false;
    }
    glDisableVertexAttribArray(index);
}

void vglVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized,
                            GLsizei stride, const GLvoid *pointer)
{
    if (index < MAX_ATTRIBS)
    {
        gl_state.attrib_pointer[index].used = true;
        gl_state.attrib_pointer[index].size = size;
        gl_state.attrib_pointer[index].type = type;
        gl_state.attrib_pointer[index].normalized = normalized;
        gl_state.attrib_pointer[index].stride = stride;
        gl_state.attrib_pointer[index].pointer = pointer;
        gl_state.attrib_pointer[index].buffer = gl_state.array_buffer;
    }
    glVertexAttribPointer(index, size, type, normalized, stride, pointer);
}

void vglVertexAttribIPointer(GLuint index, GLint size, GLenum type, GLsizei stride,
                             const GLvoid *pointer)
{
    glVertexAttribIPointer(index, size, type, stride, pointer);
}

void vglVertexAttribLPointer(GLuint, GLint, GLenum, GLsizei, const GLvoid *) {}

void vglVertexAttrib1f(GLuint index, GLfloat x)
{
    glVertexAttrib1f(index, x);
}

void vglVertexAttrib4f(GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w)
{
    glVertexAttrib4f(index, x, y, z, w);
}

void vglVertexAttrib4fv(GLuint index, const GLfloat *v)
{
    glVertexAttrib4fv(index, v);
}

void vglGenBuffers(GLsizei n, GLuint *buffers)
{
    glGenBuffers(n, buffers);
}

void vglBindBuffer(GLenum target, GLuint buffer)
{
    switch (target)
    {
        case GL_ARRAY_BUFFER:
            if (gl_state.array_buffer == buffer)
            {
                return;
            }
            glBindBuffer(target, buffer);
            gl_state.array_buffer = buffer;
            return;
        case GL_ELEMENT_ARRAY_BUFFER:
            if (gl_state.index_buffer_known && gl_state.index_buffer == buffer)
            {
                return;
            }
            glBindBuffer(target, buffer);
            gl_state.index_buffer = buffer;
            gl_state.index_buffer_known = true;
            return;
        case GL_PIXEL_PACK_BUFFER:
            glBindBuffer(target, buffer);
            gl_state.pack_buffer = buffer;
            return;
        case GL_PIXEL_UNPACK_BUFFER:
            glBindBuffer(target, buffer);
            gl_state.unpack_buffer = buffer;
            return;
        default:
            glBindBuffer(target, buffer);
            return;
    }
}

void vglBindBufferBase(GLenum target, GLuint index, GLuint buffer)
{
    glBindBufferBase(target, index, buffer);
}

void vglBindBufferRange(GLenum target, GLuint index, GLuint buffer, GLintptr offset,
                        GLsizeiptr size)
{
    glBindBufferRange(target, index, buffer, offset, size);
}

void vglDeleteBuffers(GLsizei n, const GLuint *buffers)
{
    // GL unbinds a deleted buffer; the shadow follows so that a reused name is bound again.
    for (GLsizei i = 0; buffers != nullptr && i < n; ++i)
    {
        const GLuint name = buffers[i];
        if (name == 0)
        {
            continue;
        }
        if (gl_state.array_buffer == name)
        {
            gl_state.array_buffer = 0;
        }
        if (gl_state.index_buffer == name)
        {
            gl_state.index_buffer = 0;
        }
        if (gl_state.pack_buffer == name)
        {
            gl_state.pack_buffer = 0;
        }
        if (gl_state.unpack_buffer == name)
        {
            gl_state.unpack_buffer = 0;
        }
        for (auto &attrib : gl_state.attrib_pointer)
        {
            if (attrib.buffer == name)
            {
                attrib.used = false;
            }
        }
    }
    glDeleteBuffers(n, buffers);
}

void vglBufferData(GLenum target, GLsizeiptr size, const GLvoid *data, GLenum usage)
{
    glBufferData(target, size, data, usage);
}

void vglBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const GLvoid *data)
{
    glBufferSubData(target, offset, size, data);
}

void vglBufferStorage(GLenum target, GLsizeiptr size, const GLvoid *data, GLbitfield flags)
{
    if (m_glBufferStorage != nullptr)
    {
        m_glBufferStorage(target, size, data, flags);
    }
}

void *vglMapBuffer(GLenum target, GLenum access)
{
    if (__vglgen_glMapBufferOES != nullptr)
    {
        return __vglgen_glMapBufferOES(target, access);
    }
    // GL_WRITE_ONLY_OES is the only access of the extension: map the whole buffer for writing.
    GLint64 size = 0;
    glGetBufferParameteri64v(target, GL_BUFFER_SIZE, &size);
    if (size <= 0)
    {
        return nullptr;
    }
    return glMapBufferRange(target, 0, static_cast<GLsizeiptr>(size), GL_MAP_WRITE_BIT);
}

void *vglMapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access)
{
    return glMapBufferRange(target, offset, length, access);
}

GLboolean vglUnmapBuffer(GLenum target)
{
    if (__vglgen_glUnmapBufferOES != nullptr)
    {
        return __vglgen_glUnmapBufferOES(target);
    }
    return glUnmapBuffer(target);
}

void vglFlushMappedBufferRange(GLenum target, GLintptr offset, GLsizeiptr length)
{
    glFlushMappedBufferRange(target, offset, length);
}

void vglGetBufferSubData(GLenum, GLintptr, GLsizeiptr, GLvoid *) {}

void vglMemoryBarrier(GLbitfield barriers)
{
    if (m_glMemoryBarrier != nullptr)
    {
        m_glMemoryBarrier(barriers);
    }
}

GLsync vglFenceSync(GLenum condition, GLbitfield flags)
{
    return glFenceSync(condition, flags);
}

GLenum vglClientWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout)
{
    return glClientWaitSync(sync, flags, timeout);
}

void vglWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout)
{
    glWaitSync(sync, flags, timeout);
}

void vglDeleteSync(GLsync sync)
{
    glDeleteSync(sync);
}

// ---- textures ----

void vglActiveTexture(GLenum texture)
{
    const GLuint unit = texture - GL_TEXTURE0;
    if (unit == active_texture)
    {
        return;
    }
    bind_fbo(GL_FRAMEBUFFER);
    glActiveTexture(texture);
    active_texture = unit;
}

void vglGenTextures(GLsizei n, GLuint *textures)
{
    glGenTextures(n, textures);
}

void vglBindTexture(GLenum target, GLuint texture)
{
    if (!texture_unit_tracked())
    {
        bind_fbo(GL_FRAMEBUFFER);
        glBindTexture(target, texture);
        return;
    }
    if (gl_state.bind_textures.ids[active_texture] == texture &&
        gl_state.bind_textures.target[active_texture] == target)
    {
        return;
    }
    bind_fbo(GL_FRAMEBUFFER);
    glBindTexture(target, texture);
    gl_state.bind_textures.ids[active_texture] = texture;
    gl_state.bind_textures.target[active_texture] = target;
}

void vglDeleteTextures(GLsizei n, const GLuint *textures)
{
    for (GLsizei i = 0; textures != nullptr && i < n; ++i)
    {
        const GLuint name = textures[i];
        if (name == 0)
        {
            continue;
        }
        // GL unbinds a deleted texture from every unit.
        for (int unit = 0; unit < MAX_TEXTURE_UNITS; ++unit)
        {
            if (gl_state.bind_textures.ids[unit] == name)
            {
                gl_state.bind_textures.ids[unit] = 0;
                gl_state.bind_textures.target[unit] = GL_TEXTURE_2D;
            }
        }
        for (GLuint f = 0; f < MAX_FRAMEBUFFERS; ++f)
        {
            gl_framebuffers *fb = framebuffers[f].get();
            if (fb == nullptr)
            {
                continue;
            }
            if (fb->color_attachment == name && fb->color_target != GL_RENDERBUFFER)
            {
                fb->color_attachment = 0;
                fb->color_target = 0;
            }
            if (fb->depth_attachment == name && fb->depth_target != GL_RENDERBUFFER)
            {
                fb->depth_attachment = 0;
                fb->depth_target = 0;
            }
        }
    }
    glDeleteTextures(n, textures);
}

void vglTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                   GLint border, GLenum format, GLenum type, const GLvoid *pixels)
{
    glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}

void vglTexImage3D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                   GLsizei depth, GLint border, GLenum format, GLenum type, const GLvoid *pixels)
{
    glTexImage3D(target, level, internalFormat, width, height, depth, border, format, type, pixels);
}

void vglTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                      GLsizei height, GLenum format, GLenum type, const GLvoid *pixels)
{
    glTexSubImage2D(target, level, xoffset, yoffset, width, height, format, type, pixels);
}

void vglCompressedTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei width,
                             GLsizei height, GLint border, GLsizei imageSize, const GLvoid *data)
{
    glCompressedTexImage2D(target, level, internalformat, width, height, border, imageSize, data);
}

void vglTexStorage2D(GLenum target, GLsizei levels, GLenum internalFormat, GLsizei width,
                     GLsizei height)
{
    glTexStorage2D(target, levels, internalFormat, width, height);
}

void vglTexStorage2DMultisample(GLenum target, GLsizei samples, GLenum internalformat,
                                GLsizei width, GLsizei height, GLboolean fixedsamplelocations)
{
    if (m_glTexStorage2DMultisample != nullptr)
    {
        m_glTexStorage2DMultisample(target, samples, internalformat, width, height,
                                    fixedsamplelocations);
    }
}

void vglTexImage2DMultisample(GLenum, GLsizei, GLenum, GLsizei, GLsizei, GLboolean) {}

void vglTexParameteri(GLenum target, GLenum pname, GLint param)
{
    glTexParameteri(target, pname, param);
}

void vglTexParameterf(GLenum target, GLenum pname, GLfloat param)
{
    glTexParameterf(target, pname, param);
}

void vglGenerateMipmap(GLenum target)
{
    glGenerateMipmap(target);
}

void vglCopyTexImage2D(GLenum target, GLint level, GLenum internalformat, GLint x, GLint y,
                       GLsizei width, GLsizei height, GLint border)
{
    bind_fbo(GL_READ_FRAMEBUFFER);
    glCopyTexImage2D(target, level, internalformat, x, y, width, height, border);
}

void vglBindImageTexture(GLuint unit, GLuint texture, GLint level, GLboolean layered, GLint layer,
                         GLenum access, GLenum format)
{
    if (m_glBindImageTexture != nullptr)
    {
        m_glBindImageTexture(unit, texture, level, layered, layer, access, format);
    }
}

void vglTexBuffer(GLenum, GLenum, GLuint) {}

void vglTextureView(GLuint, GLenum, GLuint, GLenum, GLuint, GLuint, GLuint, GLuint) {}

void vglCopyImageSubData(GLuint srcName, GLenum srcTarget, GLint srcLevel, GLint srcX, GLint srcY,
                         GLint srcZ, GLuint dstName, GLenum dstTarget, GLint dstLevel, GLint dstX,
                         GLint dstY, GLint dstZ, GLsizei srcWidth, GLsizei srcHeight,
                         GLsizei srcDepth)
{
    if (m_glCopyImageSubData != nullptr)
    {
        m_glCopyImageSubData(srcName, srcTarget, srcLevel, srcX, srcY, srcZ, dstName, dstTarget,
                             dstLevel, dstX, dstY, dstZ, srcWidth, srcHeight, srcDepth);
    }
}

void vglGenSamplers(GLsizei n, GLuint *samplers)
{
    glGenSamplers(n, samplers);
}

void vglBindSampler(GLuint unit, GLuint sampler)
{
    glBindSampler(unit, sampler);
}

void vglSamplerParameteri(GLuint sampler, GLenum pname, GLint param)
{
    glSamplerParameteri(sampler, pname, param);
}

void vglTexCoord2f(GLfloat, GLfloat) {}

// ---- framebuffers and renderbuffers ----

void vglGenFramebuffers(GLsizei n, GLuint *ids)
{
    glGenFramebuffers(n, ids);
    for (GLsizei i = 0; ids != nullptr && i < n; ++i)
    {
        if (ids[i] < MAX_FRAMEBUFFERS)
        {
            framebuffers[ids[i]].reset(new gl_framebuffers());
        }
    }
}

void vglDeleteFramebuffers(GLsizei n, const GLuint *names)
{
    for (GLsizei i = 0; names != nullptr && i < n; ++i)
    {
        const GLuint name = names[i];
        if (name < MAX_FRAMEBUFFERS)
        {
            framebuffers[name].reset();
        }
        for (auto &binding : gl_state.framebuf)
        {
            if (binding.location == name)
            {
                binding.location = 0;
            }
        }
    }
    glDeleteFramebuffers(n, names);
}

void vglBindFramebuffer(GLenum target, GLuint framebuffer)
{
    const GLuint name = framebuffer == 0 ? static_cast<GLuint>(default_framebuffer) : framebuffer;
    switch (target)
    {
        case GL_DRAW_FRAMEBUFFER:
            gl_state.framebuf[DRAW].desired_location = name;
            break;
        case GL_READ_FRAMEBUFFER:
            gl_state.framebuf[READ].desired_location = name;
            break;
        case GL_FRAMEBUFFER:
            gl_state.framebuf[DRAW].desired_location = name;
            gl_state.framebuf[READ].desired_location = name;
            break;
        default:
            break;
    }
}

void vglFramebufferTexture(GLenum target, GLenum, GLuint, GLint)
{
    bind_fbo(target);
}

void vglFramebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture,
                             GLint level)
{
    gl_framebuffers *fb = tracked(framebuffer_for(target));
    if (fb != nullptr && !record_attachment(fb, attachment, textarget, texture))
    {
        return;
    }
    bind_fbo(target);
    glFramebufferTexture2D(target, attachment, textarget, texture, level);
}

void vglFramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbuffertarget,
                                GLuint renderbuffer)
{
    gl_framebuffers *fb = tracked(framebuffer_for(target));
    if (fb != nullptr && !record_attachment(fb, attachment, renderbuffertarget, renderbuffer))
    {
        return;
    }
    bind_fbo(target);
    glFramebufferRenderbuffer(target, attachment, renderbuffertarget, renderbuffer);
}

GLenum vglCheckFramebufferStatus(GLenum target)
{
    bind_fbo(target);
    return glCheckFramebufferStatus(target);
}

void vglDrawBuffers(GLsizei n, const GLenum *bufs)
{
    gl_framebuffers *fb = tracked(gl_state.framebuf[DRAW].desired_location);
    if (fb != nullptr && fb->draw_buf_set)
    {
        return;
    }
    bind_fbo(GL_DRAW_FRAMEBUFFER);
    glDrawBuffers(n, bufs);
    if (fb != nullptr)
    {
        fb->draw_buf_set = 1;
    }
}

void vglBlitFramebuffer(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0,
                        GLint dstY0, GLint dstX1, GLint dstY1, GLbitfield mask, GLenum filter)
{
    const GLuint drawName = gl_state.framebuf[DRAW].desired_location;
    const GLuint readName = gl_state.framebuf[READ].desired_location;
    gl_framebuffers *src = tracked(readName);
    gl_framebuffers *dst = tracked(drawName);
    if (dstX1 - dstX0 == srcX1 - srcX0 && dstY1 - dstY0 == srcY1 - srcY0 && srcX1 > srcX0 &&
        srcY1 > srcY0 && copy_image_support && m_glCopyImageSubData != nullptr && src != nullptr &&
        dst != nullptr && (mask == GL_COLOR_BUFFER_BIT || mask == GL_DEPTH_BUFFER_BIT))
    {
        const bool color = mask == GL_COLOR_BUFFER_BIT;
        const GLuint srcName = color ? src->color_attachment : src->depth_attachment;
        const GLuint dstName = color ? dst->color_attachment : dst->depth_attachment;
        const GLenum srcTarget = color ? src->color_target : src->depth_target;
        const GLenum dstTarget = color ? dst->color_target : dst->depth_target;
        const bool copyable = [](GLenum t) {
            return t == GL_TEXTURE_2D || t == GL_RENDERBUFFER;
        }(srcTarget) && (dstTarget == GL_TEXTURE_2D || dstTarget == GL_RENDERBUFFER);
        // The frontend's depth buffer may hold stencil too, which an image copy cannot pair
        // with a plain depth texture: depth copies stay between the core's own framebuffers.
        const GLuint def = static_cast<GLuint>(default_framebuffer);
        const bool formatsKnown = color || (readName != def && drawName != def);
        if (srcName != 0 && dstName != 0 && copyable && formatsKnown)
        {
            m_glCopyImageSubData(srcName, srcTarget, 0, srcX0, srcY0, 0, dstName, dstTarget, 0,
                                 dstX0, dstY0, 0, srcX1 - srcX0, srcY1 - srcY0, 1);
            return;
        }
    }
    bind_fbo(GL_DRAW_FRAMEBUFFER);
    bind_fbo(GL_READ_FRAMEBUFFER);
    glBlitFramebuffer(srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask, filter);
}

void vglGenRenderbuffers(GLsizei n, GLuint *renderbuffers)
{
    glGenRenderbuffers(n, renderbuffers);
}

void vglBindRenderbuffer(GLenum target, GLuint renderbuffer)
{
    glBindRenderbuffer(target, renderbuffer);
    gl_state.renderbuffer = renderbuffer;
}

void vglDeleteRenderbuffers(GLsizei n, const GLuint *renderbuffers)
{
    for (GLsizei i = 0; renderbuffers != nullptr && i < n; ++i)
    {
        if (renderbuffers[i] != 0 && gl_state.renderbuffer == renderbuffers[i])
        {
            gl_state.renderbuffer = 0;
        }
    }
    glDeleteRenderbuffers(n, renderbuffers);
}

void vglRenderbufferStorage(GLenum target, GLenum internalFormat, GLsizei width, GLsizei height)
{
    glRenderbufferStorage(target, internalFormat, width, height);
}

void vglRenderbufferStorageMultisample(GLenum, GLsizei, GLenum, GLsizei, GLsizei) {}

void vglInvalidateFramebuffer(GLenum target, GLsizei numAttachments, const GLenum *attachments)
{
    bind_fbo(target);
    glInvalidateFramebuffer(target, numAttachments, attachments);
}

// ---- shaders and programs ----

GLuint vglCreateShader(GLenum shaderType)
{
    return glCreateShader(shaderType);
}

void vglShaderSource(GLuint shader, GLsizei count, const GLchar *const *string, const GLint *length)
{
    glShaderSource(shader, count, string, length);
}

void vglCompileShader(GLuint shader)
{
    glCompileShader(shader);
}

void vglGetShaderiv(GLuint shader, GLenum pname, GLint *params)
{
    glGetShaderiv(shader, pname, params);
}

void vglGetShaderInfoLog(GLuint shader, GLsizei maxLength, GLsizei *length, GLchar *infoLog)
{
    glGetShaderInfoLog(shader, maxLength, length, infoLog);
}

void vglDeleteShader(GLuint shader)
{
    if (resetting_context)
    {
        return;
    }
    glDeleteShader(shader);
}

GLuint vglCreateProgram(void)
{
    const GLuint program = glCreateProgram();
    clear_program_uniforms(program);
    return program;
}

void vglAttachShader(GLuint program, GLuint shader)
{
    glAttachShader(program, shader);
}

void vglDetachShader(GLuint program, GLuint shader)
{
    glDetachShader(program, shader);
}

void vglBindAttribLocation(GLuint program, GLuint index, const GLchar *name)
{
    glBindAttribLocation(program, index, name);
}

void vglBindFragDataLocation(GLuint, GLuint, const char *) {}

void vglLinkProgram(GLuint program)
{
    glLinkProgram(program);
}

void vglValidateProgram(GLuint program)
{
    glValidateProgram(program);
}

void vglUseProgram(GLuint program)
{
    if (gl_state.program == program)
    {
        return;
    }
    glUseProgram(program);
    gl_state.program = program;
}

void vglDeleteProgram(GLuint program)
{
    if (resetting_context)
    {
        return;
    }
    glDeleteProgram(program);
}

GLboolean vglIsProgram(GLuint program)
{
    return glIsProgram(program);
}

void vglGetProgramiv(GLuint shader, GLenum pname, GLint *params)
{
    glGetProgramiv(shader, pname, params);
}

void vglGetProgramInfoLog(GLuint shader, GLsizei maxLength, GLsizei *length, GLchar *infoLog)
{
    glGetProgramInfoLog(shader, maxLength, length, infoLog);
}

void vglGetProgramBinary(GLuint program, GLsizei bufsize, GLsizei *length, GLenum *binaryFormat,
                         void *binary)
{
    glGetProgramBinary(program, bufsize, length, binaryFormat, binary);
}

void vglProgramBinary(GLuint program, GLenum binaryFormat, const void *binary, GLsizei length)
{
    // Loading a binary relinks the program: its uniforms go back to their defaults.
    clear_program_uniforms(program);
    glProgramBinary(program, binaryFormat, binary, length);
}

void vglProgramParameteri(GLuint program, GLenum pname, GLint value)
{
    glProgramParameteri(program, pname, value);
}

GLint vglGetAttribLocation(GLuint program, const GLchar *name)
{
    return glGetAttribLocation(program, name);
}

GLint vglGetUniformLocation(GLuint program, const GLchar *name)
{
    return glGetUniformLocation(program, name);
}

void vglGetActiveUniform(GLuint program, GLuint index, GLsizei bufsize, GLsizei *length,
                         GLint *size, GLenum *type, GLchar *name)
{
    glGetActiveUniform(program, index, bufsize, length, size, type, name);
}

GLuint vglGetUniformBlockIndex(GLuint program, const GLchar *uniformBlockName)
{
    return glGetUniformBlockIndex(program, uniformBlockName);
}

void vglUniformBlockBinding(GLuint program, GLuint uniformBlockIndex, GLuint uniformBlockBinding)
{
    glUniformBlockBinding(program, uniformBlockIndex, uniformBlockBinding);
}

void vglGetActiveUniformBlockiv(GLuint program, GLuint uniformBlockIndex, GLenum pname,
                                GLint *params)
{
    glGetActiveUniformBlockiv(program, uniformBlockIndex, pname, params);
}

void vglGetUniformIndices(GLuint program, GLsizei uniformCount, const GLchar *const *uniformNames,
                          GLuint *uniformIndices)
{
    glGetUniformIndices(program, uniformCount, uniformNames, uniformIndices);
}

void vglGetActiveUniformsiv(GLuint program, GLsizei uniformCount, const GLuint *uniformIndices,
                            GLenum pname, GLint *params)
{
    glGetActiveUniformsiv(program, uniformCount, uniformIndices, pname, params);
}

void vglProvokingVertex(GLenum) {}

void vglPolygonMode(GLenum, GLenum) {}

// ---- uniforms ----

void vglUniform1f(GLint location, GLfloat v0)
{
    gl_program_uniforms *rec = uniform_record(location);
    const GLfloat values[1] = {v0};
    if (rec != nullptr)
    {
        GLfloat(&cached)[1] = rec->uniform1f;
        if (uniform_same(rec, U1F, cached, values))
        {
            return;
        }
        glUniform1f(location, v0);
        uniform_store(rec, U1F, cached, values);
        return;
    }
    glUniform1f(location, v0);
}

void vglUniform2f(GLint location, GLfloat v0, GLfloat v1)
{
    const GLfloat values[2] = {v0, v1};
    vglUniform2fv(location, 1, values);
}

void vglUniform3f(GLint location, GLfloat v0, GLfloat v1, GLfloat v2)
{
    const GLfloat values[3] = {v0, v1, v2};
    vglUniform3fv(location, 1, values);
}

void vglUniform4f(GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3)
{
    const GLfloat values[4] = {v0, v1, v2, v3};
    vglUniform4fv(location, 1, values);
}

void vglUniform1i(GLint location, GLint v0)
{
    gl_program_uniforms *rec = uniform_record(location);
    const GLint values[1] = {v0};
    if (rec != nullptr)
    {
        GLint(&cached)[1] = rec->uniform1i;
        if (uniform_same(rec, U1I, cached, values))
        {
            return;
        }
        glUniform1i(location, v0);
        uniform_store(rec, U1I, cached, values);
        return;
    }
    glUniform1i(location, v0);
}

void vglUniform2i(GLint location, GLint v0, GLint v1)
{
    gl_program_uniforms *rec = uniform_record(location);
    const GLint values[2] = {v0, v1};
    if (rec != nullptr)
    {
        if (uniform_same(rec, U2I, rec->uniform2i, values))
        {
            return;
        }
        glUniform2i(location, v0, v1);
        uniform_store(rec, U2I, rec->uniform2i, values);
        return;
    }
    glUniform2i(location, v0, v1);
}

void vglUniform3i(GLint location, GLint v0, GLint v1, GLint v2)
{
    glUniform3i(location, v0, v1, v2);
}

void vglUniform4i(GLint location, GLint v0, GLint v1, GLint v2, GLint v3)
{
    gl_program_uniforms *rec = uniform_record(location);
    const GLint values[4] = {v0, v1, v2, v3};
    if (rec != nullptr)
    {
        if (uniform_same(rec, U4I, rec->uniform4i, values))
        {
            return;
        }
        glUniform4i(location, v0, v1, v2, v3);
        uniform_store(rec, U4I, rec->uniform4i, values);
        return;
    }
    glUniform4i(location, v0, v1, v2, v3);
}

void vglUniform1fv(GLint location, GLsizei count, const GLfloat *value)
{
    gl_program_uniforms *rec = count == 1 ? uniform_record(location) : nullptr;
    if (rec != nullptr)
    {
        GLfloat(&cached)[1] = rec->uniform1f;
        if (uniform_same(rec, U1F, cached, value))
        {
            return;
        }
        glUniform1fv(location, count, value);
        uniform_store(rec, U1F, cached, value);
        return;
    }
    glUniform1fv(location, count, value);
}

void vglUniform2fv(GLint location, GLsizei count, const GLfloat *value)
{
    gl_program_uniforms *rec = count == 1 ? uniform_record(location) : nullptr;
    if (rec != nullptr)
    {
        if (uniform_same(rec, U2F, rec->uniform2f, value))
        {
            return;
        }
        glUniform2fv(location, count, value);
        uniform_store(rec, U2F, rec->uniform2f, value);
        return;
    }
    glUniform2fv(location, count, value);
}

void vglUniform3fv(GLint location, GLsizei count, const GLfloat *value)
{
    gl_program_uniforms *rec = count == 1 ? uniform_record(location) : nullptr;
    if (rec != nullptr)
    {
        if (uniform_same(rec, U3F, rec->uniform3f, value))
        {
            return;
        }
        glUniform3fv(location, count, value);
        uniform_store(rec, U3F, rec->uniform3f, value);
        return;
    }
    glUniform3fv(location, count, value);
}

void vglUniform4fv(GLint location, GLsizei count, const GLfloat *value)
{
    gl_program_uniforms *rec = count == 1 ? uniform_record(location) : nullptr;
    if (rec != nullptr)
    {
        if (uniform_same(rec, U4F, rec->uniform4f, value))
        {
            return;
        }
        glUniform4fv(location, count, value);
        uniform_store(rec, U4F, rec->uniform4f, value);
        return;
    }
    glUniform4fv(location, count, value);
}

void vglUniform1iv(GLint location, GLsizei count, const GLint *value)
{
    gl_program_uniforms *rec = count == 1 ? uniform_record(location) : nullptr;
    if (rec != nullptr)
    {
        GLint(&cached)[1] = rec->uniform1i;
        if (uniform_same(rec, U1I, cached, value))
        {
            return;
        }
        glUniform1iv(location, count, value);
        uniform_store(rec, U1I, cached, value);
        return;
    }
    glUniform1iv(location, count, value);
}

void vglUniform2iv(GLint location, GLsizei count, const GLint *value)
{
    glUniform2iv(location, count, value);
}

void vglUniform1ui(GLint location, GLuint v)
{
    glUniform1ui(location, v);
}

void vglUniform2ui(GLint location, GLuint v0, GLuint v1)
{
    glUniform2ui(location, v0, v1);
}

void vglUniform3ui(GLint location, GLuint v0, GLuint v1, GLuint v2)
{
    glUniform3ui(location, v0, v1, v2);
}

void vglUniform4ui(GLint location, GLuint v0, GLuint v1, GLuint v2, GLuint v3)
{
    glUniform4ui(location, v0, v1, v2, v3);
}

void vglUniform2uiv(GLint location, GLsizei count, const GLuint *value)
{
    glUniform2uiv(location, count, value);
}

void vglUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat *value)
{
    glUniformMatrix4fv(location, count, transpose, value);
}

// ---- query objects ----

void vglGenQueries(GLsizei n, GLuint *ids)
{
    glGenQueries(n, ids);
}

void vglDeleteQueries(GLsizei n, const GLuint *ids)
{
    glDeleteQueries(n, ids);
}

void vglBeginQuery(GLenum target, GLuint id)
{
    glBeginQuery(target, id);
}

void vglEndQuery(GLenum target)
{
    glEndQuery(target);
}

void vglGetQueryObjectuiv(GLuint id, GLenum pname, GLuint *params)
{
    glGetQueryObjectuiv(id, pname, params);
}
