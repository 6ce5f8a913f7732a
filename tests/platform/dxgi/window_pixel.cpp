// Reads a pixel of the core window as the X server shows it (kept apart: the X headers' macros
// clash with the test framework's names).
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <vector>

#include "winrt/ui/core_application.h"
#include <egl/egl_uwp.h>

std::vector<uint8_t> window_pixel(winrt_ui::CoreWindow &w, int x, int y)
{
    if (w.IsHeadless())
        return {};
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo((SDL_Window *)w.NativeWindow(), &info) ||
        info.subsystem != SDL_SYSWM_X11)
        return {};
    // A software rasteriser's frames reach the window from a thread of their own.
    if (!uwp_egl::wait_until_shown(EGL_NO_SURFACE, 10000))
        return {};
    Display *d = info.info.x11.display;
    XSync(d, False);
    XImage *img = XGetImage(d, info.info.x11.window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img)
        return {};
    unsigned long p = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    return {(uint8_t)((p >> 16) & 0xFF), (uint8_t)((p >> 8) & 0xFF), (uint8_t)(p & 0xFF)};
}
