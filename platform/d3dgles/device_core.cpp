// The GLES device core: the context through platform/egl, the window surface, present, and the
// format support answered from the context.
#include "d3dgles/d3dgles.h"
#include "egl/egl_uwp.h"
#include "hooks_internal.h"
#include "winrt/ui/core_application.h"

#include <EGL/eglext.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

namespace qv_gles
{

namespace
{

// EGL displays are shared per process: terminate one only when its last core goes.
std::mutex display_lock;
// Counts the cores that got past eglInitialize on each display. It is read and changed only with
// display_lock held.
std::map<EGLDisplay, int> display_users;

void log_line(const char *text)
{
    std::fprintf(stderr, "[D3D GLES] %s\n", text);
}

// Compares whole names, one indexed string at a time, so a longer name that merely contains the
// wanted one does not match. It needs a current context; if the count query fails, n stays 0 and
// the answer is false.
bool has_extension(const char *name)
{
    GLint n = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &n);
    for (GLint i = 0; i < n; i++)
    {
        const char *e = (const char *)glGetStringi(GL_EXTENSIONS, (GLuint)i);
        if (e && std::strcmp(e, name) == 0)
            return true;
    }
    return false;
}

// Internal formats accepted for typed image stores. Two-channel formats and narrow single-channel
// ones fall to the default: GL_R32F gives true, while GL_RG32F and GL_R16F give false.
bool image_format_allowed(GLenum internal)
{
    switch (internal)
    {
        case GL_RGBA32F:
        case GL_RGBA16F:
        case GL_R32F:
        case GL_RGBA8:
        case GL_RGBA32UI:
        case GL_RGBA16UI:
        case GL_RGBA8UI:
        case GL_R32UI:
        case GL_RGBA32I:
        case GL_RGBA16I:
        case GL_RGBA8I:
        case GL_R32I:
            return true;
        default:
            return false;
    }
}

} // namespace

// The EGL handles start at their EGL_NO_ values, which is how the destructor tells what a partly
// failed create() managed to make.
struct device_core::impl
{
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    bool surfaceless = false;
    EGLint surface_w = 0, surface_h = 0;
    // Held as a raw pointer that nothing here deletes. window_size and follow_window_size read
    // through it, so the window must stay alive while it is attached.
    winrt_ui::CoreWindow *window = nullptr;
    std::string renderer;
    std::atomic<bool> removed{false};
    // Texture name -> framebuffer with that texture as colour attachment 0. framebuffer_for fills
    // it; forget_texture and the destructor delete the framebuffers.
    std::unordered_map<GLuint, GLuint> fbos;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> support; // format -> (support1, support2)
    bool float_linear = false;
    bool float_render = false;

    // Before attach_window the surface is EGL_NO_SURFACE, so the context is then bound with no
    // surface at all, which the EGL implementation must support.
    bool make_current()
    {
        return uwp_egl::eglMakeCurrent(display, surface, surface, context) == EGL_TRUE;
    }

    void query_surface_size()
    {
        // Zero first, so that a missing surface or a failed query reads as "size unknown"; present
        // then uses the texture's size instead.
        surface_w = surface_h = 0;
        if (surface != EGL_NO_SURFACE)
        {
            uwp_egl::eglQuerySurface(display, surface, EGL_WIDTH, &surface_w);
            uwp_egl::eglQuerySurface(display, surface, EGL_HEIGHT, &surface_h);
        }
    }

    // A pbuffer keeps its size: make a new one when the window's size moved.
    void follow_window_size()
    {
        if (!window || !surfaceless)
            return;
        // A window reporting zero width or height keeps its present pbuffer. With a 1280x720
        // pbuffer and a 1920x1080 window the code goes on to replace it; once the sizes agree,
        // later presents stop here.
        int w = window->Width(), h = window->Height();
        if (w <= 0 || h <= 0 || (w == surface_w && h == surface_h))
            return;
        EGLSurface fresh =
            uwp_egl::eglCreateWindowSurface(display, config, (EGLNativeWindowType)window, nullptr);
        // On failure the old surface is still current and still recorded, so frames go on at the
        // old size.
        if (fresh == EGL_NO_SURFACE)
            return;
        uwp_egl::eglMakeCurrent(display, fresh, fresh, context);
        // Destroyed only after the switch: EGL puts off destroying a surface for as long as it is
        // current on a thread.
        uwp_egl::eglDestroySurface(display, surface);
        surface = fresh;
        query_surface_size();
    }
};

device_core::device_core() : impl_(new impl) {}

// Builds the device in stages: display, configuration, context, then the facts read from the
// context. Any failure logs one line and returns null. On success the context is left current on
// the calling thread, without a window surface.
std::shared_ptr<device_core> device_core::create()
{
    qv_gles_internal::read_environment_once();
    // Owned from the start, so each early return below runs the destructor, which releases
    // whatever has been created by then.
    std::shared_ptr<device_core> core(new device_core);
    impl &d = *core->impl_;

    auto get_display =
        (PFNEGLGETPLATFORMDISPLAYEXTPROC)uwp_egl::eglGetProcAddress("eglGetPlatformDisplayEXT");
    const EGLint display_attribs[] = {EGL_PLATFORM_ANGLE_TYPE_ANGLE,
                                      EGL_PLATFORM_ANGLE_TYPE_D3D11_ANGLE, EGL_NONE};
    d.display = get_display
                    ? get_display(EGL_PLATFORM_ANGLE_ANGLE, EGL_DEFAULT_DISPLAY, display_attribs)
                    : EGL_NO_DISPLAY;
    // Initialising a display that is already initialised succeeds and changes nothing, so several
    // cores can go through here with the same display.
    if (d.display == EGL_NO_DISPLAY || !uwp_egl::eglInitialize(d.display, nullptr, nullptr))
    {
        log_line("no EGL display");
        // No user has been counted yet. Clearing the handle makes the destructor return early
        // instead of lowering a count that was never raised.
        d.display = EGL_NO_DISPLAY;
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> g(display_lock);
        display_users[d.display]++;
    }
    d.surfaceless = uwp_egl::platform_in_use() == uwp_egl::platform::surfaceless;
    ::eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint config_attribs[] = {EGL_SURFACE_TYPE,
                                     EGL_WINDOW_BIT,
                                     EGL_RENDERABLE_TYPE,
                                     EGL_OPENGL_ES3_BIT,
                                     EGL_RED_SIZE,
                                     8,
                                     EGL_GREEN_SIZE,
                                     8,
                                     EGL_BLUE_SIZE,
                                     8,
                                     EGL_ALPHA_SIZE,
                                     8,
                                     EGL_NONE};
    EGLint n = 0;
    // eglChooseConfig can succeed and still match nothing, so the number of results is checked as
    // well.
    if (!uwp_egl::eglChooseConfig(d.display, config_attribs, &d.config, 1, &n) || n < 1)
    {
        log_line("no EGL configuration for OpenGL ES 3");
        return nullptr;
    }
    const EGLint context_attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 2,
                                      EGL_NONE};
    // No share context is given: texture and framebuffer names made here mean nothing in another
    // core's context.
    d.context = uwp_egl::eglCreateContext(d.display, d.config, EGL_NO_CONTEXT, context_attribs);
    if (d.context == EGL_NO_CONTEXT)
    {
        log_line("no OpenGL ES 3.2 context");
        return nullptr;
    }
    // Must come before the GL queries below, since glGetString and the extension list answer only
    // for a current context.
    if (!d.make_current())
    {
        log_line("cannot make the context current");
        return nullptr;
    }
    const char *r = (const char *)glGetString(GL_RENDERER);
    d.renderer = r ? r : "OpenGL ES";
    d.float_linear = has_extension("GL_OES_texture_float_linear");
    d.float_render = has_extension("GL_EXT_color_buffer_float");
    return core;
}

// Also runs for a core that create() gave up on, so each handle is tested before use. The order
// matters: framebuffers while the context is current, then release the context, then destroy
// surface and context, then drop the display's count.
device_core::~device_core()
{
    impl &d = *impl_;
    qv_gles_internal::write_shot_file();
    if (d.display == EGL_NO_DISPLAY)
        return;
    // Whatever other context was current on this thread is current again afterwards.
    EGLContext prev_context = ::eglGetCurrentContext();
    EGLDisplay prev_display = ::eglGetCurrentDisplay();
    EGLSurface prev_draw = ::eglGetCurrentSurface(EGL_DRAW),
               prev_read = ::eglGetCurrentSurface(EGL_READ);
    // Framebuffer names belong to this context, so deleting them under another one would hit that
    // context's objects.
    if (d.context != EGL_NO_CONTEXT && d.make_current())
    {
        for (auto &f : d.fbos)
            glDeleteFramebuffers(1, &f.second);
    }
    // Released first because EGL only marks a current context or surface for deletion and keeps it
    // alive until it is no longer current.
    uwp_egl::eglMakeCurrent(d.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (d.surface != EGL_NO_SURFACE)
        uwp_egl::eglDestroySurface(d.display, d.surface);
    if (d.context != EGL_NO_CONTEXT)
        uwp_egl::eglDestroyContext(d.display, d.context);
    {
        std::lock_guard<std::mutex> g(display_lock);
        // eglTerminate acts on the whole display. With two cores the first to go takes the count
        // from 2 to 1 and leaves the display to the other.
        if (--display_users[d.display] == 0)
        {
            display_users.erase(d.display);
            if (prev_context == EGL_NO_CONTEXT || prev_display != d.display)
                uwp_egl::eglTerminate(d.display);
        }
    }
    // This core's own context has just been destroyed and cannot be restored; in that case the
    // thread ends up with no current context.
    if (prev_context != EGL_NO_CONTEXT && prev_context != d.context)
        ::eglMakeCurrent(prev_display, prev_draw, prev_read, prev_context);
}

bool device_core::make_current()
{
    return impl_->make_current();
}

const std::string &device_core::renderer() const
{
    return impl_->renderer;
}

// Answers from the cache when it can, otherwise probes the driver with a real texture and stores
// both support words. A format outside the table gives 0 without a probe. The context must be
// current; the texture and framebuffer bindings the probe touches are put back.
uint32_t device_core::format_support1(DXGI_FORMAT format)
{
    const format_info *f = format_lookup(format);
    if (!f)
        return 0;
    impl &d = *impl_;
    auto it = d.support.find((uint32_t)format);
    if (it != d.support.end())
        return it->second.first;

    // Whether a 1x1 texture can be made, and whether it completes a framebuffer.
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; i++)
    {
    }
    GLuint tex = 0, fbo = 0;
    GLint old_tex = 0, old_fbo = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &old_tex);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &old_fbo);
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexStorage2D(GL_TEXTURE_2D, 1, f->internal_format, 1, 1);
    // Older errors were drained above, so an error seen here comes from the probe itself.
    bool texture_ok = glGetError() == GL_NO_ERROR;
    bool render_ok = false;
    // Framebuffer writes ignore the texture's swizzle. A format that relies on one would have its
    // channels stored in the wrong places, so it is not offered as a render target.
    if (texture_ok && f->render_swizzle_free)
    {
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
        render_ok = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)old_fbo);
        glDeleteFramebuffers(1, &fbo);
    }
    glBindTexture(GL_TEXTURE_2D, (GLuint)old_tex);
    glDeleteTextures(1, &tex);
    glGetError();

    // Filtering: never for integer formats; 32-bit floats only with the linear-filter extension.
    bool is_float32 = f->type == GL_FLOAT;
    // Only GL_FLOAT counts as 32-bit; GL_HALF_FLOAT formats need no extension. Without it,
    // R32_FLOAT still reports texture and mip support but not shader sampling.
    bool sample_ok = texture_ok && !f->is_integer && (!is_float32 || d.float_linear);
    uint32_t s1 = 0, s2 = 0;
    if (texture_ok)
        s1 |= support1_texture2d | support1_mip;
    if (sample_ok)
        s1 |= support1_shader_sample;
    if (render_ok)
        s1 |= support1_render_target;
    // Image stores bypass the swizzle too. R8G8B8A8_UNORM and B8G8R8A8_UNORM are both kept as
    // GL_RGBA8, yet only the first gets the store bit.
    if (texture_ok && f->render_swizzle_free && image_format_allowed(f->internal_format))
        s2 |= support2_uav_typed_store;
    // Failed probes are cached as well, so a format is probed once per core.
    d.support[(uint32_t)format] = {s1, s2};
    return s1;
}

uint32_t device_core::format_support2(DXGI_FORMAT format)
{
    if (!format_lookup(format))
        return 0;
    // Called for its side effect: it fills the cache entry whose second half is read next.
    format_support1(format);
    return impl_->support[(uint32_t)format].second;
}

// Creates the new surface and makes it current before the old one is given up, so a failure leaves
// the previous window, surface and size recorded. Attaching the same window again does nothing.
HRESULT device_core::attach_window(winrt_ui::CoreWindow *window)
{
    impl &d = *impl_;
    if (!window)
        return E_INVALIDARG;
    if (d.window == window && d.surface != EGL_NO_SURFACE)
        return S_OK;
    EGLSurface s =
        uwp_egl::eglCreateWindowSurface(d.display, d.config, (EGLNativeWindowType)window, nullptr);
    if (s == EGL_NO_SURFACE)
    {
        log_line("cannot make the window's surface");
        return E_FAIL;
    }
    if (!uwp_egl::eglMakeCurrent(d.display, s, s, d.context))
    {
        uwp_egl::eglDestroySurface(d.display, s);
        log_line("cannot make the window's surface current");
        return E_FAIL;
    }
    if (d.surface != EGL_NO_SURFACE)
        uwp_egl::eglDestroySurface(d.display, d.surface);
    d.surface = s;
    d.window = window;
    d.query_surface_size();
    return S_OK;
}

winrt_ui::CoreWindow *device_core::window() const
{
    return impl_->window;
}

// Reports at least 1x1, also with no window or with one of zero size, so callers can size buffers
// from it directly. Either pointer may be null.
void device_core::window_size(UINT *width, UINT *height) const
{
    const impl &d = *impl_;
    int w = d.window ? d.window->Width() : 0, h = d.window ? d.window->Height() : 0;
    if (width)
        *width = w > 0 ? (UINT)w : 1;
    if (height)
        *height = h > 0 ? (UINT)h : 1;
}

// Shows the texture in the window and, when capture is on, stores a copy of it. The scissor,
// rasterizer discard and framebuffer bindings it changes are restored before the swap.
HRESULT device_core::present(GLuint texture, UINT width, UINT height, UINT sync_interval)
{
    impl &d = *impl_;
    if (d.removed)
        return DXGI_ERROR_DEVICE_REMOVED;
    bool remove_now = false;
    // Runs before the context is touched, so the frame is reported even if make_current then
    // fails. It may also ask for the device to be removed, and that flag stays set for later
    // presents.
    qv_gles_internal::frame_presented(&remove_now);
    if (remove_now)
    {
        d.removed = true;
        return DXGI_ERROR_DEVICE_REMOVED;
    }
    if (!d.make_current())
        return E_FAIL;
    // A pbuffer is remade at the window's size; a window's surface follows the window itself.
    if (d.surfaceless)
        d.follow_window_size();
    else
        d.query_surface_size();
    GLuint src = framebuffer_for(texture);

    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLboolean discard = glIsEnabled(GL_RASTERIZER_DISCARD);
    GLint read_fbo = 0, draw_fbo = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fbo);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_fbo);
    // An enabled scissor test would clip the blit to the caller's rectangle.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_RASTERIZER_DISCARD);

    glBindFramebuffer(GL_READ_FRAMEBUFFER, src);
    if (qv_gles_internal::capture_on())
    {
        // Four bytes a pixel: 1920x1080 takes 8,294,400. The cast comes first so the product is
        // computed in size_t, not in 32 bits.
        std::vector<uint8_t> rgba((size_t)width * height * 4);
        // Mesa may answer a read-back of the same rectangle from before the last draw until
        // the work is flushed.
        glFinish();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Reads the texture's framebuffer, not the window's, so the stored image starts with the
        // top row whatever the blit does.
        glReadPixels(0, 0, (GLsizei)width, (GLsizei)height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        qv_gles_internal::store_image(std::move(rgba), width, height);
    }
    // Row 0 of the texture is the top row: the window's bottom-up rows take it flipped. A
    // headless window's pbuffer is never shown, so nothing is copied into it.
    if (!d.surfaceless)
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        GLint dw = d.surface_w > 0 ? d.surface_w : (GLint)width;
        GLint dh = d.surface_h > 0 ? d.surface_h : (GLint)height;
        bool same = dw == (GLint)width && dh == (GLint)height;
        // The destination runs from dh down to 0, which makes the flip. A 1280x720 texture on a
        // 1920x1080 surface puts its row 0 at the top edge, y = 1080, and is scaled with
        // GL_LINEAR; equal sizes copy texel for texel.
        glBlitFramebuffer(0, 0, (GLint)width, (GLint)height, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT,
                          same ? GL_NEAREST : GL_LINEAR);
    }

    glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)read_fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)draw_fbo);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    if (discard)
        glEnable(GL_RASTERIZER_DISCARD);

    if (d.surface != EGL_NO_SURFACE && !d.surfaceless)
    {
        // Any nonzero interval becomes 1: a request for 4 waits as a request for 1 does.
        uwp_egl::eglSwapInterval(d.display, (EGLint)(sync_interval ? 1 : 0));
        uwp_egl::eglSwapBuffers(d.display, d.surface);
    }
    else
        glFlush(); // a pbuffer swaps nothing: the frame still ends here
    return S_OK;
}

bool device_core::removed() const
{
    return impl_->removed;
}

// Takes effect at the next present, which tests the flag before any EGL or GL call. GL objects
// stay until the destructor.
void device_core::remove()
{
    impl_->removed = true;
}

// Makes the framebuffer on first use and keeps it. Needs this core's context current and a 2D
// texture; only level 0 is attached. Completeness is not tested here.
GLuint device_core::framebuffer_for(GLuint texture)
{
    impl &d = *impl_;
    auto it = d.fbos.find(texture);
    if (it != d.fbos.end())
        return it->second;
    GLuint fbo = 0;
    GLint old_draw = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &old_draw);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    // The attachment went through the draw binding, so that is put back; the read binding was
    // never touched.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)old_draw);
    d.fbos[texture] = fbo;
    return fbo;
}

// Call this when a texture is deleted, with the context current. GL may hand the same name out
// again, and a leftover entry would then return a framebuffer tied to the old texture. Unknown
// names are ignored.
void device_core::forget_texture(GLuint texture)
{
    impl &d = *impl_;
    auto it = d.fbos.find(texture);
    if (it == d.fbos.end())
        return;
    glDeleteFramebuffers(1, &it->second);
    d.fbos.erase(it);
}

} // namespace qv_gles
