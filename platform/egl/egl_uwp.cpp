// The platform-display request of the window's GL context driver, mapped onto Mesa's EGL.
#include <egl/egl_uwp.h>
#include <egl/given_cpus.h>

#include <EGL/eglext.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <link.h>
#include <sys/socket.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <winrt/ui/core_application.h>

#include "copied_window.h"
#include "x11_picture_sink.h"

#ifndef EGL_PLATFORM_SURFACELESS_MESA
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif
#ifndef EGL_PLATFORM_X11_KHR
#define EGL_PLATFORM_X11_KHR 0x31D5
#endif

namespace uwp_egl
{

namespace
{

std::mutex displays_lock;
// The displays made surfaceless by this layer.
std::vector<EGLDisplay> surfaceless_displays;
platform last_platform = platform::none;

// The libraries the EGL implementation loads for its first display stay loaded for the life of the
// process, as the platform's own EGL library does: the driver is not reloaded on each video
// restart, and what it keeps is not unloaded under the program.
std::set<std::string> libraries_before_egl;
bool libraries_noted;
bool libraries_pinned;

int note_library(dl_phdr_info *info, size_t, void *data)
{
    if (info->dlpi_name && *info->dlpi_name)
        ((std::set<std::string> *)data)->insert(info->dlpi_name);
    return 0;
}

void note_libraries(void)
{
    if (libraries_noted)
        return;
    libraries_noted = true;
    dl_iterate_phdr(note_library, &libraries_before_egl);
    // Before the driver loads and pins its thread anywhere.
    (void)given_cpus();
}

void pin_egl_libraries(void)
{
    if (libraries_pinned || !libraries_noted)
        return;
    libraries_pinned = true;
    std::set<std::string> now;
    dl_iterate_phdr(note_library, &now);
    for (const std::string &lib : now)
        if (!libraries_before_egl.count(lib))
            dlopen(lib.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// The displays whose window surfaces are pbuffers copied into the X11 window, and those surfaces.
// The surfaces live on the heap for the life of the process: one not destroyed before the
// process ends (an X connection lost, exit() from a handler) is not torn down after EGL itself.
std::vector<EGLDisplay> copied_displays;
std::vector<std::unique_ptr<CopiedWindow>> &copied_windows =
    *new std::vector<std::unique_ptr<CopiedWindow>>;

CopiedWindow *copied_window(EGLSurface surface)
{
    std::lock_guard<std::mutex> guard(displays_lock);
    for (const auto &w : copied_windows)
        if ((EGLSurface)w.get() == surface)
            return w.get();
    return nullptr;
}

// The surface EGL knows for one handed out here.
EGLSurface real_surface(EGLSurface surface)
{
    CopiedWindow *w = copied_window(surface);
    return w ? w->surface() : surface;
}

// Whether a display is in one of the lists above, and adding it to one (once).
bool listed(const std::vector<EGLDisplay> &list, EGLDisplay dpy)
{
    std::lock_guard<std::mutex> guard(displays_lock);
    return std::find(list.begin(), list.end(), dpy) != list.end();
}

void remember(std::vector<EGLDisplay> &list, EGLDisplay dpy)
{
    std::lock_guard<std::mutex> guard(displays_lock);
    if (std::find(list.begin(), list.end(), dpy) == list.end())
        list.push_back(dpy);
}

bool is_surfaceless(EGLDisplay dpy)
{
    return listed(surfaceless_displays, dpy);
}

bool is_copied_display(EGLDisplay dpy)
{
    return listed(copied_displays, dpy);
}

// The X display and window of the core window's SDL window, when it has one on X11.
bool x11_of_window(winrt_ui::CoreWindow *window, void **display, unsigned long *xwindow)
{
    if (!window || window->IsHeadless())
        return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo((SDL_Window *)window->NativeWindow(), &info) ||
        info.subsystem != SDL_SYSWM_X11)
        return false;
    if (display)
        *display = info.info.x11.display;
    if (xwindow)
        *xwindow = info.info.x11.window;
    return true;
}

// Mesa's software rasteriser shows each frame by writing the whole picture to the X connection (a
// 640 x 480 window's is 1.2 MB). With the socket's default send buffer (about 200 KB) that write
// waits for the X server to read most of it, hand-off after hand-off; with room for a few frames
// it returns at once and the server takes the picture while the next frame is made. The requests
// and their order are the same.
void make_room_for_frames(void *x_display)
{
    const int fd = XConnectionNumber(static_cast<Display *>(x_display));
    int size = 0;
    socklen_t len = sizeof(size);
    const int wanted = 4 << 20;
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, &len) != 0 || size >= wanted)
        return;
    // The system caps the size (net.core.wmem_max); a smaller buffer than asked is no failure.
    (void)::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &wanted, sizeof(wanted));
}

// Whether the display draws with a software rasteriser (Mesa names its device so).
bool draws_in_software(EGLDisplay dpy)
{
    auto query_display =
        (PFNEGLQUERYDISPLAYATTRIBEXTPROC)::eglGetProcAddress("eglQueryDisplayAttribEXT");
    auto query_device =
        (PFNEGLQUERYDEVICESTRINGEXTPROC)::eglGetProcAddress("eglQueryDeviceStringEXT");
    EGLAttrib device = 0;
    if (!query_display || !query_device || !query_display(dpy, EGL_DEVICE_EXT, &device) ||
        device == 0)
        return false;
    const char *ext = query_device((EGLDeviceEXT)device, EGL_EXTENSIONS);
    return ext && std::strstr(ext, "EGL_MESA_device_software") != nullptr;
}

// The surfaceless display, initialised, when it draws in software and the window can take its
// pictures; else none (and the display is left as it was found). QV_EGL_X11_COPY=0 asks for the
// X11 window surface in any case.
EGLDisplay copying_display(PFNEGLGETPLATFORMDISPLAYEXTPROC real, void *x_display,
                           unsigned long xwindow)
{
    if (const char *v = std::getenv("QV_EGL_X11_COPY"); v && std::strcmp(v, "0") == 0)
        return EGL_NO_DISPLAY;
    EGLDisplay dpy = real(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (dpy == EGL_NO_DISPLAY)
        return EGL_NO_DISPLAY;
    const bool was_initialized = ::eglQueryString(dpy, EGL_VERSION) != nullptr;
    if (!was_initialized && !::eglInitialize(dpy, nullptr, nullptr))
        return EGL_NO_DISPLAY;
    std::string why;
    if (draws_in_software(dpy) &&
        X11PictureSink::open(XDisplayString(static_cast<Display *>(x_display)), uint32_t(xwindow),
                             &why))
        return dpy;
    if (!was_initialized)
        ::eglTerminate(dpy);
    return EGL_NO_DISPLAY;
}

bool attrib_present(const EGLint *attribs, EGLint name)
{
    for (const EGLint *a = attribs; a && *a != EGL_NONE; a += 2)
        if (a[0] == name)
            return true;
    return false;
}

EGLDisplay get_platform_display(EGLenum platform_type, void *native, const EGLint *attribs)
{
    note_libraries();
    auto real = (PFNEGLGETPLATFORMDISPLAYEXTPROC)::eglGetProcAddress("eglGetPlatformDisplayEXT");
    if (!real)
        return EGL_NO_DISPLAY;
    if (platform_type != EGL_PLATFORM_ANGLE_ANGLE)
        return real(platform_type, native, attribs);
    // The software (WARP) request always goes to the surfaceless platform; the others to the
    // window's X display when there is one.
    bool software = attrib_present(attribs, EGL_PLATFORM_ANGLE_DEVICE_TYPE_ANGLE);
    void *x_display = nullptr;
    unsigned long xwindow = 0;
    if (!software &&
        x11_of_window(winrt_ui::CoreWindow::GetForCurrentThread(), &x_display, &xwindow))
    {
        // A software rasteriser's window is drawn off screen and copied into the window.
        if (EGLDisplay copying = copying_display(real, x_display, xwindow);
            copying != EGL_NO_DISPLAY)
        {
            remember(copied_displays, copying);
            last_platform = platform::x11;
            return copying;
        }
        EGLDisplay dpy = real(EGL_PLATFORM_X11_KHR, x_display, nullptr);
        if (dpy != EGL_NO_DISPLAY)
        {
            make_room_for_frames(x_display);
            last_platform = platform::x11;
            return dpy;
        }
    }
    EGLDisplay dpy = real(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (dpy != EGL_NO_DISPLAY)
    {
        remember(surfaceless_displays, dpy);
        last_platform = platform::surfaceless;
    }
    return dpy;
}

EGLDisplay EGLAPIENTRY get_platform_display_entry(EGLenum platform_type, void *native,
                                                  const EGLint *attribs)
{
    return get_platform_display(platform_type, native, attribs);
}

} // namespace

platform platform_in_use(void)
{
    return last_platform;
}

EGLint eglGetError(void)
{
    return ::eglGetError();
}

EGLBoolean eglInitialize(EGLDisplay dpy, EGLint *major, EGLint *minor)
{
    EGLBoolean ok = ::eglInitialize(dpy, major, minor);
    if (ok)
        pin_egl_libraries();
    return ok;
}

EGLBoolean eglTerminate(EGLDisplay dpy)
{
    {
        // Their threads wait on the display's fences.
        std::lock_guard<std::mutex> guard(displays_lock);
        for (const auto &w : copied_windows)
            if (w->display() == dpy)
                w->stop();
    }
    return ::eglTerminate(dpy);
}

EGLBoolean eglGetConfigs(EGLDisplay dpy, EGLConfig *configs, EGLint config_size, EGLint *num_config)
{
    return ::eglGetConfigs(dpy, configs, config_size, num_config);
}

EGLBoolean eglChooseConfig(EGLDisplay dpy, const EGLint *attrib_list, EGLConfig *configs,
                           EGLint config_size, EGLint *num_config)
{
    if (!attrib_list || (!is_surfaceless(dpy) && !is_copied_display(dpy)))
        return ::eglChooseConfig(dpy, attrib_list, configs, config_size, num_config);
    // A surfaceless display has no window surfaces: the window becomes a pbuffer (copied into the
    // X11 window when there is one).
    std::vector<EGLint> attribs;
    for (const EGLint *a = attrib_list; *a != EGL_NONE; a += 2)
    {
        attribs.push_back(a[0]);
        EGLint value = a[1];
        if (a[0] == EGL_SURFACE_TYPE && (value & EGL_WINDOW_BIT))
            value = (value & ~EGL_WINDOW_BIT) | EGL_PBUFFER_BIT;
        attribs.push_back(value);
    }
    attribs.push_back(EGL_NONE);
    return ::eglChooseConfig(dpy, attribs.data(), configs, config_size, num_config);
}

EGLBoolean eglGetConfigAttrib(EGLDisplay dpy, EGLConfig config, EGLint attribute, EGLint *value)
{
    return ::eglGetConfigAttrib(dpy, config, attribute, value);
}

EGLSurface eglCreateWindowSurface(EGLDisplay dpy, EGLConfig config, EGLNativeWindowType win,
                                  const EGLint *attrib_list)
{
    winrt_ui::CoreWindow *window = (winrt_ui::CoreWindow *)win;
    if (is_surfaceless(dpy))
    {
        int width = window && window->Width() > 0 ? window->Width() : 640;
        int height = window && window->Height() > 0 ? window->Height() : 480;
        const EGLint pbuffer[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
        return ::eglCreatePbufferSurface(dpy, config, pbuffer);
    }
    void *x_display = nullptr;
    unsigned long xwindow = 0;
    if (is_copied_display(dpy))
    {
        if (!x11_of_window(window, &x_display, &xwindow))
            return EGL_NO_SURFACE;
        const EGLint pbuffer[] = {EGL_WIDTH, window->Width() > 0 ? window->Width() : 640,
                                  EGL_HEIGHT, window->Height() > 0 ? window->Height() : 480,
                                  EGL_NONE};
        EGLSurface surface = ::eglCreatePbufferSurface(dpy, config, pbuffer);
        if (surface == EGL_NO_SURFACE)
            return EGL_NO_SURFACE;
        std::string why;
        auto sink = X11PictureSink::open(XDisplayString(static_cast<Display *>(x_display)),
                                         uint32_t(xwindow), &why);
        if (!sink)
            std::fprintf(stderr, "[EGL]: The window cannot be shown: %s.\n", why.c_str());
        auto copied = std::make_unique<CopiedWindow>(dpy, config, surface, window, std::move(sink));
        EGLSurface handle = (EGLSurface)copied.get();
        std::lock_guard<std::mutex> guard(displays_lock);
        copied_windows.push_back(std::move(copied));
        return handle;
    }
    if (!x11_of_window(window, nullptr, &xwindow))
        return ::eglCreateWindowSurface(dpy, config, (EGLNativeWindowType)0, attrib_list);
    return ::eglCreateWindowSurface(dpy, config, (EGLNativeWindowType)xwindow, attrib_list);
}

EGLBoolean eglDestroySurface(EGLDisplay dpy, EGLSurface surface)
{
    std::unique_ptr<CopiedWindow> gone;
    {
        std::lock_guard<std::mutex> guard(displays_lock);
        for (auto it = copied_windows.begin(); it != copied_windows.end(); ++it)
            if ((EGLSurface)it->get() == surface)
            {
                gone = std::move(*it);
                copied_windows.erase(it);
                break;
            }
    }
    if (gone)
        return EGL_TRUE; // its pbuffer goes with it
    return ::eglDestroySurface(dpy, surface);
}

EGLBoolean eglQuerySurface(EGLDisplay dpy, EGLSurface surface, EGLint attribute, EGLint *value)
{
    return ::eglQuerySurface(dpy, real_surface(surface), attribute, value);
}

EGLBoolean eglSwapInterval(EGLDisplay dpy, EGLint interval)
{
    // The interval is the current draw surface's; a copied window keeps its own pace, as the
    // software rasteriser has no refreshes to wait for.
    EGLSurface draw = ::eglGetCurrentSurface(EGL_DRAW);
    {
        std::lock_guard<std::mutex> guard(displays_lock);
        for (const auto &w : copied_windows)
            if (w->surface() == draw && draw != EGL_NO_SURFACE)
            {
                w->set_swap_interval(interval);
                return EGL_TRUE;
            }
    }
    return ::eglSwapInterval(dpy, interval);
}

EGLContext eglCreateContext(EGLDisplay dpy, EGLConfig config, EGLContext share_context,
                            const EGLint *attrib_list)
{
    return ::eglCreateContext(dpy, config, share_context, attrib_list);
}

EGLBoolean eglDestroyContext(EGLDisplay dpy, EGLContext ctx)
{
    {
        std::lock_guard<std::mutex> guard(displays_lock);
        for (const auto &w : copied_windows)
            w->forget_context(ctx);
    }
    return ::eglDestroyContext(dpy, ctx);
}

EGLBoolean eglMakeCurrent(EGLDisplay dpy, EGLSurface draw, EGLSurface read, EGLContext ctx)
{
    return ::eglMakeCurrent(dpy, real_surface(draw), real_surface(read), ctx);
}

EGLContext eglGetCurrentContext(void)
{
    return ::eglGetCurrentContext();
}

EGLBoolean eglSwapBuffers(EGLDisplay dpy, EGLSurface surface)
{
    // A pbuffer has nothing to present, but the frame's commands are still handed to the driver
    // as a window's swap does: without it they pile up in the driver frame after frame.
    if (is_surfaceless(dpy))
    {
        using gl_flush_t = void (*)(void);
        static gl_flush_t gl_flush = (gl_flush_t)::eglGetProcAddress("glFlush");
        if (gl_flush && ::eglGetCurrentContext() != EGL_NO_CONTEXT)
            gl_flush();
        return EGL_TRUE;
    }
    if (CopiedWindow *w = copied_window(surface))
        return w->swap();
    return ::eglSwapBuffers(dpy, surface);
}

bool wait_until_shown(EGLSurface surface, int timeout_ms)
{
    if (surface != EGL_NO_SURFACE)
    {
        CopiedWindow *w = copied_window(surface);
        return !w || w->wait_until_shown(timeout_ms);
    }
    // Their threads never take this lock.
    std::lock_guard<std::mutex> guard(displays_lock);
    bool shown = true;
    for (const auto &w : copied_windows)
        shown = w->wait_until_shown(timeout_ms) && shown;
    return shown;
}

bool keep_pace(EGLSurface surface)
{
    CopiedWindow *w = copied_window(surface);
    if (w)
        w->keep_pace();
    return w != nullptr;
}

bool show_framebuffer_at_swap(EGLSurface surface, unsigned framebuffer, bool top_row_first)
{
    CopiedWindow *w = copied_window(surface);
    if (w)
        w->show_framebuffer_at_swap(framebuffer, top_row_first);
    return w != nullptr;
}

bool copies_into_window(EGLSurface surface)
{
    return copied_window(surface) != nullptr;
}

__eglMustCastToProperFunctionPointerType eglGetProcAddress(const char *procname)
{
    if (procname && std::strcmp(procname, "eglGetPlatformDisplayEXT") == 0)
        return (__eglMustCastToProperFunctionPointerType)get_platform_display_entry;
    return ::eglGetProcAddress(procname);
}

} // namespace uwp_egl
