// A headless OpenGL ES 3 context for tests: Mesa's surfaceless EGL platform, a context with no
// surface, and an RGBA8 + depth24/stencil8 framebuffer object that stands in for a frontend's
// framebuffer. Header-only; link EGL and GLESv2.
#pragma once

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#ifndef EGL_PLATFORM_SURFACELESS_MESA
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif

namespace qvtest
{

class EglHeadless
{
public:
    EglHeadless() = default;
    EglHeadless(const EglHeadless &) = delete;
    EglHeadless &operator=(const EglHeadless &) = delete;
    ~EglHeadless()
    {
        destroy();
    }

    // Makes the display, the context (current on this thread) and a width x height FBO.
    // Answers false, with a reason in error(), when Mesa offers no such context.
    bool create(int width = 640, int height = 480, int major = 3, int minor = 0)
    {
        auto get_platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!get_platform_display)
            return fail("eglGetPlatformDisplayEXT is missing");
        display_ =
            get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display_ == EGL_NO_DISPLAY)
            return fail("no surfaceless display");
        if (!eglInitialize(display_, nullptr, nullptr))
            return fail("eglInitialize failed");
        if (!eglBindAPI(EGL_OPENGL_ES_API))
            return fail("eglBindAPI failed");
        const EGLint config_attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(display_, config_attribs, &config, 1, &count) || count < 1)
        {
            // Surfaceless displays may offer no configs; a config-less context works with
            // EGL_KHR_no_config_context.
            config = nullptr;
        }
        const EGLint ctx_attribs[] = {EGL_CONTEXT_MAJOR_VERSION, major, EGL_CONTEXT_MINOR_VERSION,
                                      minor, EGL_NONE};
        context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, ctx_attribs);
        if (context_ == EGL_NO_CONTEXT)
            return fail("eglCreateContext failed");
        if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_))
            return fail("eglMakeCurrent failed");
        width_ = width;
        height_ = height;
        glGenFramebuffers(1, &fbo_);
        glGenRenderbuffers(1, &color_);
        glGenRenderbuffers(1, &depth_);
        glBindRenderbuffer(GL_RENDERBUFFER, color_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  depth_);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            return fail("framebuffer incomplete");
        glViewport(0, 0, width, height);
        return true;
    }

    void destroy()
    {
        if (display_ == EGL_NO_DISPLAY)
            return;
        if (context_ != EGL_NO_CONTEXT)
        {
            if (fbo_)
                glDeleteFramebuffers(1, &fbo_);
            if (color_)
                glDeleteRenderbuffers(1, &color_);
            if (depth_)
                glDeleteRenderbuffers(1, &depth_);
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(display_, context_);
        }
        // The display stays initialised for the rest of the process: terminating it unloads
        // Mesa's driver, whose own allocations would then show up as leaks at exit. The next
        // create() gets the same display back.
        display_ = EGL_NO_DISPLAY;
        context_ = EGL_NO_CONTEXT;
        fbo_ = color_ = depth_ = 0;
    }

    // The framebuffer a core or renderer draws into.
    GLuint framebuffer() const
    {
        return fbo_;
    }
    int width() const
    {
        return width_;
    }
    int height() const
    {
        return height_;
    }
    EGLDisplay display() const
    {
        return display_;
    }
    EGLContext context() const
    {
        return context_;
    }
    const char *error() const
    {
        return error_;
    }

    // Entry points by name, as a frontend's get_proc_address answers them.
    static void *proc(const char *name)
    {
        return reinterpret_cast<void *>(eglGetProcAddress(name));
    }

    // RGBA8 pixels of the FBO, bottom row first (as glReadPixels gives them).
    std::vector<uint8_t> read_rgba() const
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(width_) * height_ * 4);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

private:
    bool fail(const char *why)
    {
        error_ = why;
        return false;
    }

    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    GLuint fbo_ = 0, color_ = 0, depth_ = 0;
    int width_ = 0, height_ = 0;
    const char *error_ = "";
};

} // namespace qvtest
