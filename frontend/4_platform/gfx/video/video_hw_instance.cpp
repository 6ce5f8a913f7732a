/*
 * Gives a second hardware-rendering core an EGL context of its own next to the frontend's, and
 * copies its picture across. The two contexts share textures, so the colour buffer drawn in one
 * can be read in the other, while each keeps its own frame buffer object. Creation needs the
 * frontend's context to be current. Rendering happens between enter and leave, and the copy runs
 * only after leave, with the frontend's context current again.
 */
#include "4_platform/gfx/video/video_hw_instance.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <log/log.h>

#include "4_platform/gfx/video/video_context_driver.h"

// The surfaces are borrowed from the frontend and are never destroyed here; the context and the GL
// objects belong to the instance. The before fields mean something only while entered is true.
struct video_hw_instance
{
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT; // the instance's
    EGLSurface draw = EGL_NO_SURFACE;    // the surfaces it is current with: none where the
    EGLSurface read = EGL_NO_SURFACE;    // display allows a context without one
    EGLContext share = EGL_NO_CONTEXT;   // the frontend's, which it shares objects with
    EGLContext before = EGL_NO_CONTEXT;  // the frontend's, while the instance is entered
    EGLSurface before_draw = EGL_NO_SURFACE;
    EGLSurface before_read = EGL_NO_SURFACE;
    bool entered = false;
    unsigned width = 0, height = 0;
    GLuint texture = 0;  // the instance's colour buffer, shared with the frontend's context
    GLuint depth = 0;    // its depth (and stencil) buffer
    GLuint fbo = 0;      // the instance's frame buffer, in its context
    GLuint read_fbo = 0; // the texture as a copy's source, in the frontend's context
};

namespace
{

// EGL keeps its error only until it is asked for, so the code is read right after the failed call.
bool make_current(EGLDisplay dpy, EGLSurface draw, EGLSurface read, EGLContext ctx)
{
    if (eglMakeCurrent(dpy, draw, read, ctx))
        return true;
    log_error("[GL]: The second instance's context switch failed (EGL error 0x%04x).\n",
              (unsigned)eglGetError());
    return false;
}

// The instance's frame buffer, made in its context.
bool make_frame_buffer(video_hw_instance *inst, bool depth, bool stencil)
{
    // Runs with the instance's context current. On failure the objects made so far stay recorded
    // in inst, and video_hw_instance_free deletes them.
    glGenTextures(1, &inst->texture);
    glBindTexture(GL_TEXTURE_2D, inst->texture);
    // The texture has a single level, and the default minifying filter expects mipmaps, without
    // which the texture would be incomplete for sampling.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, (GLsizei)inst->width, (GLsizei)inst->height);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &inst->fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, inst->fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, inst->texture, 0);
    // A stencil buffer is made only together with depth, in one combined buffer; stencil without
    // depth has no effect.
    if (depth)
    {
        glGenRenderbuffers(1, &inst->depth);
        glBindRenderbuffer(GL_RENDERBUFFER, inst->depth);
        glRenderbufferStorage(GL_RENDERBUFFER, stencil ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT16,
                              (GLsizei)inst->width, (GLsizei)inst->height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER,
                                  stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                  GL_RENDERBUFFER, inst->depth);
    }
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE)
    {
        // New storage has undefined contents, so it is cleared in case it is copied before the
        // core has drawn anything.
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE)
    {
        log_error("[GL]: The second instance's frame buffer is incomplete (0x%04x).\n",
                  (unsigned)status);
        return false;
    }
    return true;
}

} // namespace

// Returns null on any failure, with the frontend's context as the caller's current one where the
// switch back succeeds. The caller owns the result and ends it with video_hw_instance_free.
video_hw_instance *video_hw_instance_new(unsigned width, unsigned height, bool depth, bool stencil)
{
    EGLDisplay dpy = eglGetCurrentDisplay();
    EGLContext share = eglGetCurrentContext();
    if (dpy == EGL_NO_DISPLAY || share == EGL_NO_CONTEXT || width == 0 || height == 0 ||
        width > 8192 || height > 8192)
    {
        log_error("[GL]: No context for a second instance (no current context, or a frame of "
                  "%u x %u).\n",
                  width, height);
        return nullptr;
    }
    // An id of 0 stands for a context made without a configuration. It is accepted only if the
    // display has the extension for that; otherwise the search by id must find exactly one match.
    EGLint config_id = 0;
    eglQueryContext(dpy, share, EGL_CONFIG_ID, &config_id);
    // The configuration of the frontend's context, or none, as the frontend's was made without
    // one where the display allows that.
    const char *extensions = eglQueryString(dpy, EGL_EXTENSIONS);
    auto has = [extensions](const char *name)
    { return extensions && std::strstr(extensions, name) != nullptr; };
    EGLConfig config = EGL_NO_CONFIG_KHR;
    EGLint found = 0;
    const EGLint want[] = {EGL_CONFIG_ID, config_id, EGL_NONE};
    const bool configless = config_id == 0 && has("EGL_KHR_no_config_context");
    if (!configless && (!eglChooseConfig(dpy, want, &config, 1, &found) || found != 1))
    {
        log_error("[GL]: No configuration for a second instance's context.\n");
        return nullptr;
    }
    video_hw_instance *inst = new (std::nothrow) video_hw_instance;
    if (!inst)
        return nullptr;
    inst->display = dpy;
    inst->share = share;
    inst->width = width;
    inst->height = height;
    // A core that renders through the hardware context asks for OpenGL ES 3 (the frontend's
    // context may have been asked for version 2, which the driver answers with its newest).
    const EGLint attribs[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
    inst->context = eglCreateContext(dpy, config, share, attribs);
    if (inst->context == EGL_NO_CONTEXT)
    {
        log_error("[GL]: The second instance's context could not be made (EGL error 0x%04x).\n",
                  (unsigned)eglGetError());
        delete inst;
        return nullptr;
    }
    // Without a surface where the display allows it, else with the frontend's surfaces.
    if (!has("EGL_KHR_surfaceless_context"))
    {
        // The frontend's surfaces only make the context current; the drawing goes to the
        // instance's own frame buffer.
        inst->draw = eglGetCurrentSurface(EGL_DRAW);
        inst->read = eglGetCurrentSurface(EGL_READ);
    }
    // No GL object exists yet at this point, so on failure only the context and the struct need to
    // go.
    if (!video_hw_instance_enter(inst))
    {
        eglDestroyContext(dpy, inst->context);
        delete inst;
        return nullptr;
    }
    const bool ok = make_frame_buffer(inst, depth, stencil);
    // Leaving comes before the check, so the frontend's context is switched back in whether or not
    // the frame buffer was made.
    video_hw_instance_leave(inst);
    if (!ok)
    {
        video_hw_instance_free(inst);
        return nullptr;
    }
    log_info("[GL]: A second instance renders through a context of its own (%u x %u).\n", width,
             height);
    return inst;
}

// Saves what is current and switches to the instance. Entering twice returns true without saving
// again, as that would replace the frontend's context with the instance's own. Calls therefore do
// not nest: one leave undoes any number of enters.
bool video_hw_instance_enter(video_hw_instance *inst)
{
    if (!inst || inst->entered)
        return inst != nullptr;
    inst->before = eglGetCurrentContext();
    inst->before_draw = eglGetCurrentSurface(EGL_DRAW);
    inst->before_read = eglGetCurrentSurface(EGL_READ);
    if (!make_current(inst->display, inst->draw, inst->read, inst->context))
        return false;
    inst->entered = true;
    return true;
}

void video_hw_instance_leave(video_hw_instance *inst)
{
    if (!inst || !inst->entered)
        return;
    make_current(inst->display, inst->before_draw, inst->before_read, inst->before);
    inst->entered = false;
}

// True only if the calling thread has the very context the instance shares objects with, since the
// current context is a per-thread matter in EGL.
bool video_hw_instance_beside_current(const video_hw_instance *inst)
{
    return inst && !inst->entered && eglGetCurrentContext() == inst->share;
}

// The name is valid only in the instance's context; in the frontend's the same number may mean
// another frame buffer or none.
uintptr_t video_hw_instance_framebuffer(const video_hw_instance *inst)
{
    return inst ? inst->fbo : 0;
}

// Copies the colour at its own size to the frame buffer the frontend's driver currently offers.
// False means nothing was copied: the instance is still entered, another context is current, or
// there is no target.
bool video_hw_instance_copy_to_frontend(video_hw_instance *inst)
{
    if (!inst || inst->entered || !inst->texture || !video_hw_instance_beside_current(inst))
        return false;
    const GLuint target = (GLuint)video_driver_get_current_framebuffer();
    if (!target)
        return false;
    // Made on first use because frame buffer objects are not shared between contexts. The texture
    // is shared, so it is attached here to a second object that belongs to the frontend's context.
    if (!inst->read_fbo)
    {
        glGenFramebuffers(1, &inst->read_fbo);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, inst->read_fbo);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               inst->texture, 0);
    }
    GLint read_before = 0, draw_before = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_before);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_before);
    // The scissor test also clips a blit, so a rectangle left by the frontend would cut the
    // picture. It is turned back on afterwards only if it was on before.
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    if (scissor)
        glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, inst->read_fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
    glBlitFramebuffer(0, 0, (GLint)inst->width, (GLint)inst->height, 0, 0, (GLint)inst->width,
                      (GLint)inst->height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)read_before);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)draw_before);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    return true;
}

// Each object is deleted in the context that owns it: read_fbo in the frontend's after leaving,
// the rest after entering the instance's. The frontend's context should therefore be current when
// this is called.
void video_hw_instance_free(video_hw_instance *inst)
{
    if (!inst)
        return;
    video_hw_instance_leave(inst);
    if (inst->read_fbo && eglGetCurrentContext() != EGL_NO_CONTEXT)
        glDeleteFramebuffers(1, &inst->read_fbo);
    if (video_hw_instance_enter(inst))
    {
        if (inst->fbo)
            glDeleteFramebuffers(1, &inst->fbo);
        if (inst->depth)
            glDeleteRenderbuffers(1, &inst->depth);
        if (inst->texture)
            glDeleteTextures(1, &inst->texture);
        video_hw_instance_leave(inst);
    }
    // The context goes last and even when entering failed. After leave it is no longer current, so
    // EGL can destroy it at once instead of putting that off.
    eglDestroyContext(inst->display, inst->context);
    delete inst;
}
