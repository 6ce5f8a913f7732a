// The EGL entry points of the application window's GL context driver, in front of Mesa's EGL.
//
// The context driver asks for a platform display of type EGL_PLATFORM_ANGLE_ANGLE (0x3202), which
// Mesa does not know. Here that request maps onto the X11 platform with the SDL2 window's X display
// when the core window has a window (the first two attribute lists), and onto Mesa's surfaceless
// platform otherwise (and always for the WARP list). On a surfaceless display the window surface is
// a pbuffer of the window's size: configurations are chosen with EGL_PBUFFER_BIT in place of
// EGL_WINDOW_BIT and swaps do nothing. Every other call passes through with Mesa's error codes.
//
// The names are the EGL names in this namespace; a caller brings them in with using-declarations.
#ifndef PLATFORM_EGL_EGL_UWP_H
#define PLATFORM_EGL_EGL_UWP_H

#include <EGL/egl.h>

#define EGL_PLATFORM_ANGLE_ANGLE 0x3202
#define EGL_PLATFORM_ANGLE_TYPE_ANGLE 0x3203
#define EGL_PLATFORM_ANGLE_MAX_VERSION_MAJOR_ANGLE 0x3204
#define EGL_PLATFORM_ANGLE_MAX_VERSION_MINOR_ANGLE 0x3205
#define EGL_PLATFORM_ANGLE_TYPE_D3D11_ANGLE 0x3208
#define EGL_PLATFORM_ANGLE_DEVICE_TYPE_ANGLE 0x3209
#define EGL_PLATFORM_ANGLE_DEVICE_TYPE_WARP_ANGLE 0x320B

namespace uwp_egl
{

EGLint eglGetError(void);
EGLBoolean eglInitialize(EGLDisplay dpy, EGLint *major, EGLint *minor);
EGLBoolean eglTerminate(EGLDisplay dpy);
EGLBoolean eglGetConfigs(EGLDisplay dpy, EGLConfig *configs, EGLint config_size,
                         EGLint *num_config);
EGLBoolean eglChooseConfig(EGLDisplay dpy, const EGLint *attrib_list, EGLConfig *configs,
                           EGLint config_size, EGLint *num_config);
EGLBoolean eglGetConfigAttrib(EGLDisplay dpy, EGLConfig config, EGLint attribute, EGLint *value);
// win is the core window (winrt_ui::CoreWindow *).
EGLSurface eglCreateWindowSurface(EGLDisplay dpy, EGLConfig config, EGLNativeWindowType win,
                                  const EGLint *attrib_list);
EGLBoolean eglDestroySurface(EGLDisplay dpy, EGLSurface surface);
EGLBoolean eglQuerySurface(EGLDisplay dpy, EGLSurface surface, EGLint attribute, EGLint *value);
EGLBoolean eglSwapInterval(EGLDisplay dpy, EGLint interval);
EGLContext eglCreateContext(EGLDisplay dpy, EGLConfig config, EGLContext share_context,
                            const EGLint *attrib_list);
EGLBoolean eglDestroyContext(EGLDisplay dpy, EGLContext ctx);
EGLBoolean eglMakeCurrent(EGLDisplay dpy, EGLSurface draw, EGLSurface read, EGLContext ctx);
EGLContext eglGetCurrentContext(void);
EGLBoolean eglSwapBuffers(EGLDisplay dpy, EGLSurface surface);
// "eglGetPlatformDisplayEXT" answers the mapping above; other names are Mesa's.
__eglMustCastToProperFunctionPointerType eglGetProcAddress(const char *procname);

enum class platform
{
    none,
    x11,
    surfaceless
};
// The platform the last display request was mapped onto.
platform platform_in_use(void);

// A software rasteriser's X11 window surface is a pbuffer whose frames are copied into the window
// by a thread of its own, each as soon as it is drawn: whether the surface is one, and a wait (up
// to timeout_ms) until every frame swapped on it (on every such surface for EGL_NO_SURFACE) has
// been shown or given way to a later one.
bool copies_into_window(EGLSurface surface);
bool wait_until_shown(EGLSurface surface, int timeout_ms);
// A frame not presented on such a surface still takes its refresh: waits as a swap at the
// surface's interval would, showing nothing. False for any other surface (nothing waited).
bool keep_pace(EGLSurface surface);
// The next swap of such a surface shows the colour of `framebuffer` (a framebuffer of the current
// context, read from its bottom left at the surface's size; with top_row_first its rows hold the
// picture top row first) in place of the surface's own: a picture drawn pixel for pixel elsewhere
// is shown without a draw into the surface and without the rasteriser's pass that draw takes.
// False for any other surface, whose swap shows itself.
bool show_framebuffer_at_swap(EGLSurface surface, unsigned framebuffer, bool top_row_first);

} // namespace uwp_egl

#endif
